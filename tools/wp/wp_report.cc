/*
 * Tallies white-pages records, audit lines and activity-log entries into a WpReport and renders it
 * as text or as an HTML page. StartWpReport comes first: it clears the report and creates the day
 * keys that CountAuditLines and CountActivityLog look up, and they drop what falls on other days.
 * ReadAuditSources fills the map CountWpRecords takes its sources from, so it has to run before
 * it. The counting functions add to what is there, so one report can take several files. The file,
 * lock, deletion and block counts are not set here; set before StartWpReport, they would be lost.
 */
#include "tools/wp/wp_report.h"

#include <algorithm>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_age.h"
#include "tools/wp/wp_audit.h"

namespace kveldor::wp {
namespace {

constexpr int64_t kDay = 86400;

// Compares the first four names of kSources; an unknown or empty name gets 4, the slot of "not
// known".
int SourceIndex(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == kSources[i]) return i;
  return 4;
}

// The result indexes kTypes and by_type, so the order here must match theirs. A record without a
// type (0) counts as "not known".
int TypeIndex(char type) { return type == 'U' ? 0 : type == 'G' ? 1 : type == 'I' ? 2 : 3; }

// Upper limits belong to the younger band: 90 days is band 1, 91 is band 2. A negative age goes to
// "no date", and this test has to come first or it would count as up to 30 days.
int AgeBand(long age) {
  if (age < 0) return 5;
  if (age <= 30) return 0;
  if (age <= 90) return 1;
  if (age <= 365) return 2;
  if (age <= 730) return 3;
  return 4;
}

// Calls a function for each line of a text without copying it whole.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line end is still passed on; start then moves past the size and ends
    // the loop. Empty lines are passed on too, so the callbacks must cope with them.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    start = end + 1;
  }
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Tabs, CRs and other control characters become spaces, while LF stays so that the summary
      // keeps its lines. Without the cast, bytes from 128 up would be negative where char is
      // signed and would be blanked as well.
      default: out += static_cast<unsigned char>(c) < 32 && c != '\n' ? ' ' : c;
    }
  }
  return out;
}

std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

struct Bar {
  std::string label;
  std::vector<long> values;  // one per series
};

// A bar chart as inline SVG: one bar per label, its series stacked, the
// total written above it. Every bar and part carries its count as data.
std::string BarChart(const std::string& id, const std::string& title, const std::vector<std::string>& series,
                     const std::vector<Bar>& bars) {
  static const char* kColours[] = {"#2b6cb0", "#dd6b20", "#c53030", "#718096"};
  // More than ten bars, as in the day charts, switches to thin bars with slanted labels.
  const bool narrow = bars.size() > 10;
  const int bar_width = narrow ? 18 : 60, gap = narrow ? 6 : 24, top = 40, plot = 160, left = 10;
  // Starting at 1 keeps the height division below from dividing by zero when all counts are zero.
  long most = 1;
  for (const Bar& bar : bars) {
    long total = 0;
    for (long v : bar.values) total += v;
    most = std::max(most, total);
  }
  // Thirty days give 20 + 30 * 24 = 740 pixels, six age bands 20 + 6 * 84 = 524.
  const int width = left * 2 + static_cast<int>(bars.size()) * (bar_width + gap);
  const int height = top + plot + (narrow ? 70 : 40);
  std::string svg = "<figure><figcaption>" + Escape(title) + "</figcaption>\n<svg id=\"" + id +
                    "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(std::max(width, 200)) +
                    "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"" + Escape(title) + "\">\n";
  if (series.size() > 1) {
    for (size_t s = 0; s < series.size(); ++s) {
      const int x = left + static_cast<int>(s) * 190;
      svg += "<rect x=\"" + std::to_string(x) + "\" y=\"6\" width=\"12\" height=\"12\" fill=\"" + kColours[s % 4] +
             "\"/><text x=\"" + std::to_string(x + 16) + "\" y=\"17\" font-size=\"12\">" + Escape(series[s]) +
             "</text>\n";
    }
  }
  for (size_t b = 0; b < bars.size(); ++b) {
    const Bar& bar = bars[b];
    long total = 0;
    for (long v : bar.values) total += v;
    const int x = left + static_cast<int>(b) * (bar_width + gap);
    svg += "<g class=\"bar\" data-label=\"" + Escape(bar.label) + "\" data-total=\"" + std::to_string(total) + "\">";
    int y = top + plot;
    for (size_t s = 0; s < bar.values.size(); ++s) {
      // Multiplying before dividing matters: the other way round, integer division would flatten
      // each part smaller than the tallest bar to 0. Rounding down keeps a stack within the plot:
      // with a tallest bar of 7, parts of 3 and 2 get 68 and 45 pixels. A very small part can get
      // height 0, but its data-count still tells the number.
      const int h = static_cast<int>(bar.values[s] * plot / most);
      // SVG's y grows downwards, so y moves up by the height first and the part is drawn from its
      // top edge. After the loop y is the top of the stack, where the total is placed.
      y -= h;
      // Names are looked up by the position of the value, so series needs at least as many names
      // as a bar has values.
      svg += "<rect data-series=\"" + Escape(series[s]) + "\" data-count=\"" + std::to_string(bar.values[s]) +
             "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(bar_width) +
             "\" height=\"" + std::to_string(h) + "\" fill=\"" + kColours[s % 4] + "\"/>";
    }
    svg += "<text x=\"" + std::to_string(x + bar_width / 2) + "\" y=\"" + std::to_string(y - 4) + "\" font-size=\"" +
           (narrow ? "9" : "12") + "\" text-anchor=\"middle\">" + std::to_string(total) + "</text>";
    const int label_y = top + plot + 14;
    // The narrow form cuts the year off a day label, 2027-01-03 becoming 01-03. substr throws on a
    // label shorter than five characters, so a chart of more than ten bars needs longer labels.
    if (narrow)
      svg += "<text x=\"" + std::to_string(x + bar_width / 2) + "\" y=\"" + std::to_string(label_y) +
             "\" font-size=\"9\" text-anchor=\"end\" transform=\"rotate(-60 " + std::to_string(x + bar_width / 2) +
             " " + std::to_string(label_y) + ")\">" + Escape(bar.label.substr(5)) + "</text>";
    else
      svg += "<text x=\"" + std::to_string(x + bar_width / 2) + "\" y=\"" + std::to_string(label_y) +
             "\" font-size=\"11\" text-anchor=\"middle\">" + Escape(bar.label) + "</text>";
    svg += "</g>\n";
  }
  return svg + "</svg></figure>\n";
}

// N is deduced from both the labels and the counts, so a band added to just one of them fails to
// compile.
template <size_t N>
std::vector<Bar> SingleBars(const char* const (&labels)[N], const std::array<long, N>& counts) {
  std::vector<Bar> bars;
  for (size_t i = 0; i < N; ++i) bars.push_back({labels[i], {counts[i]}});
  return bars;
}

// The map is sorted by its YYYY-MM-DD keys, which is also order of time, so the bars run from the
// oldest day to today.
std::vector<Bar> DayBars(const std::map<std::string, std::array<long, 3>>& days) {
  std::vector<Bar> bars;
  for (const auto& [day, counts] : days) bars.push_back({day, {counts[0], counts[1], counts[2]}});
  return bars;
}

}  // namespace

void StartWpReport(WpReport& report, int64_t now, long guessed_days, long user_days) {
  report = WpReport{};
  report.today = AuditTime(now).substr(0, 10);
  report.guessed_days = guessed_days;
  report.user_days = user_days;
  // Today is one of the kReportDays days: for 2027-01-03 the keys run from 2026-12-05 to
  // 2027-01-03.
  for (int back = kReportDays - 1; back >= 0; --back) {
    const std::string day = AuditTime(now - back * kDay).substr(0, 10);
    report.imports[day] = {};
    report.requests[day] = {};
  }
}

// A later line overwrites an earlier one and the map is not cleared, so several logs must be read
// oldest first. Refusals and deletions leave a call's source as it was.
void ReadAuditSources(std::string_view audit, std::map<std::string, int>& sources) {
  ForEachLine(audit, [&](std::string_view line) {
    AuditLine parsed;
    if (!ParseAuditLine(line, parsed)) return;
    if (parsed.what == "set") {
      sources[parsed.call] = 3;
    } else if ((parsed.what == "imported" || parsed.what == "changed") && StartsWith(parsed.why, "from ")) {
      const std::string_view rest = std::string_view(parsed.why).substr(5);
      sources[parsed.call] = SourceIndex(rest.substr(0, rest.find(' ')));
    }
  });
}

void CountWpRecords(const WpFileContent& content, const WpState& state, const std::map<std::string, int>& sources,
                    int64_t now, WpReport& report) {
  for (const auto& [call, record] : content.records) {
    const WpEntry& e = record.entry;
    ++report.records;
    ++report.by_type[TypeIndex(e.type)];
    ++report.by_age[AgeBand(AgeInDays(e.date, now))];
    const auto source = sources.find(call);
    ++report.by_source[source == sources.end() ? 4 : source->second];
    // A locked call is left out of the expire counts but stays in the tallies above. The limits
    // are those StartWpReport stored.
    if (!state.locks.count(call) && IsExpired(e, now, report.guessed_days, report.user_days))
      ++(e.type == 'G' || e.type == 'I' ? report.expire_guessed : report.expire_user);
  }
}

void CountAuditLines(std::string_view audit, WpReport& report) {
  ForEachLine(audit, [&](std::string_view line) {
    AuditLine parsed;
    if (!ParseAuditLine(line, parsed)) return;
    const auto day = report.imports.find(parsed.date);
    // find is used because operator[] would add the missing day, and with it a bar to the chart.
    if (day == report.imports.end()) return;
    if (parsed.what == "imported") ++day->second[0];
    else if (parsed.what == "changed") ++day->second[1];
    else if (parsed.what == "refused") {
      ++day->second[2];
      // The reason is the first word: "bbs-name fbb record 1: x" counts under "bbs-name". Being
      // past the day check, these counts add up to the refused column of the days.
      ++report.refusals[parsed.why.substr(0, parsed.why.find(' '))];
    }
  });
}

// An entry is counted when it ends, not at its head line, because a "Forwarded The Following to"
// line further down can still change its kind.
void CountActivityLog(std::string_view log, WpReport& report) {
  std::array<long, 3>* open = nullptr;  // the day of the entry being read
  int kind = 0;
  // Clearing open makes a second close harmless, so a separator followed by a new head counts the
  // entry once.
  auto close = [&] {
    if (open) ++(*open)[kind];
    open = nullptr;
  };
  ForEachLine(log, [&](std::string_view line) {
    // "MM-DD-YYYY HH:MM:SS SUBJECT ** STATUS **"
    const bool head = line.size() > 24 && line[2] == '-' && line[5] == '-' && line[10] == ' ' && line[13] == ':' &&
                      line.substr(line.size() - 3) == " **";
    if (head) {
      // A head also ends the entry before it, in case its separator is missing. If the new day is
      // outside the report, open stays null and the lines of that entry are ignored.
      close();
      const std::string day =
          std::string(line.substr(6, 4)) + "-" + std::string(line.substr(0, 2)) + "-" + std::string(line.substr(3, 2));
      const auto it = report.requests.find(day);
      if (it == report.requests.end()) return;
      open = &it->second;
      // The search runs from the end so that asterisks in the subject don't matter: "** ** OK **"
      // gives the status "OK **".
      const size_t status_at = line.rfind("** ", line.size() - 4);
      const std::string_view status = status_at == std::string_view::npos ? "" : line.substr(status_at + 3);
      kind = StartsWith(std::string(status), "Not recognized") || StartsWith(std::string(status), "No requests found")
                 ? 2
                 : 0;
    } else if (open && StartsWith(std::string(line), "Forwarded The Following to ")) {
      kind = 1;
    } else if (StartsWith(std::string(line), "------------------------------------------------------------------")) {
      close();
    }
  });
  // Counts an entry that the end of the log cut off before its separator.
  close();
}

std::string FormatWpReportText(const WpReport& r, const std::string& where) {
  std::string text = "White pages " + where + ", " + r.today + ": " + Count(r.records, "record", "records") + " in " +
                     Count(r.files, "file", "files") + "\n";
  // Labels and counts are paired by index, giving for example "By type: U 1, G 2, I 0, not known
  // 1".
  auto row = [&text](const char* title, const auto& labels, const auto& counts) {
    text += std::string(title);
    for (size_t i = 0; i < counts.size(); ++i)
      text += std::string(i ? ", " : " ") + labels[i] + " " + std::to_string(counts[i]);
    text += "\n";
  };
  row("By type:", kTypes, r.by_type);
  row("By age:", kAgeBands, r.by_age);
  row("By source:", kSources, r.by_source);
  text += "Kept by the sysop: " + std::to_string(r.locked) + " locked, " + std::to_string(r.deleted) +
          " deleted and kept out, " + Count(r.blocks, "block pattern", "block patterns") + "\n";
  long refused = 0;
  for (const auto& [reason, n] : r.refusals) refused += n;
  // The first reason, told by its address, opens the bracket and the last line closes it if there
  // were reasons: "3 (bbs-name 2, too-long 1)". Without refusals the line ends after the 0.
  text += "Refused by the imports of the last " + std::to_string(kReportDays) + " days: " + std::to_string(refused);
  for (const auto& [reason, n] : r.refusals)
    text += (&reason == &r.refusals.begin()->first ? " (" : ", ") + reason + " " + std::to_string(n);
  text += r.refusals.empty() ? "\n" : ")\n";
  text += "Expire would remove: " + std::to_string(r.expire_guessed + r.expire_user) + " (G and I older than " +
          std::to_string(r.guessed_days) + " days " + std::to_string(r.expire_guessed) +
          ", U and not known older than " + std::to_string(r.user_days) + " days " + std::to_string(r.expire_user) +
          ")\n";
  std::array<long, 3> requests{};
  for (const auto& [day, counts] : r.requests)
    for (size_t i = 0; i < 3; ++i) requests[i] += counts[i];
  text += "Requests of the last " + std::to_string(kReportDays) + " days: " + std::to_string(requests[0]) + " found, " +
          std::to_string(requests[1]) + " not found (forwarded), " + std::to_string(requests[2]) + " not recognized\n";
  return text;
}

// The text summary is escaped here as a whole, so FormatWpReportText has to return plain text;
// escaping there too would show "&amp;amp;" on the page.
std::string FormatWpReportHtml(const WpReport& r, const std::string& where) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>White pages " + Escape(where) + ", " +
      r.today +
      "</title>\n<style>body{font-family:sans-serif;margin:1.5em;color:#1a202c}figure{display:inline-block;"
      "margin:0 2em 2em 0;vertical-align:top}figcaption{font-weight:bold;margin-bottom:.3em}"
      "table{border-collapse:collapse;margin-bottom:1.5em}td,th{border:1px solid #cbd5e0;padding:.2em .6em;"
      "text-align:left}</style>\n</head><body>\n<h1>White pages " +
      Escape(where) + "</h1>\n<pre id=\"summary\">" + Escape(FormatWpReportText(r, where)) + "</pre>\n";
  html += BarChart("chart-age", "Records by age of the last update", {"records"}, SingleBars(kAgeBands, r.by_age));
  html += BarChart("chart-type", "Records by type", {"records"}, SingleBars(kTypes, r.by_type));
  html += BarChart("chart-source", "Records by source", {"records"}, SingleBars(kSources, r.by_source));
  // The series names follow the order of the array slots that CountAuditLines fills: 0 imported, 1
  // changed, 2 refused.
  html +=
      BarChart("chart-imports", "Imports and refusals per day", {"imported", "changed", "refused"}, DayBars(r.imports));
  html += BarChart("chart-requests", "Requests per day (KVELDOR.LOG)",
                   {"found", "not found (forwarded)", "not recognized"}, DayBars(r.requests));
  html += "<h2>Refusals of the last " + std::to_string(kReportDays) +
          " days</h2>\n<table id=\"refusals\"><tr><th>reason</th><th>entries</th></tr>\n";
  for (const auto& [reason, n] : r.refusals)
    html += "<tr><td>" + Escape(reason) + "</td><td>" + std::to_string(n) + "</td></tr>\n";
  html +=
      "</table>\n<h2>What expire would remove</h2>\n<table id=\"expire\"><tr><th>records</th><th>entries</th></tr>\n"
      "<tr><td>G and I older than " +
      std::to_string(r.guessed_days) + " days</td><td>" + std::to_string(r.expire_guessed) +
      "</td></tr>\n<tr><td>U and not known older than " + std::to_string(r.user_days) + " days</td><td>" +
      std::to_string(r.expire_user) + "</td></tr>\n</table>\n";
  return html + "</body></html>\n";
}

}  // namespace kveldor::wp
