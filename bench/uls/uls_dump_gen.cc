// kveldor-uls-dump DIR [LICENCES]: writes a generated licence dump (HD.dat,
// EN.dat, AM.dat, one row per licence in each; 1,400,000 by default) and a
// ZIP-to-county table usa-ca.txt in cqrlog-data's form into DIR.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uls_generator.h"

namespace {

using kveldor::bench::BenchLicence;

// Buffered writing of one file; any failure ends the program.
class Output {
 public:
  // Binary mode keeps the line ends exactly as Row and Line write them.
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) Fail();
    buffer_.reserve(1 << 20);
  }
  // Closing is checked too, since a full disk may show up only when stdio hands over its last
  // bytes.
  ~Output() {
    Flush();
    if (std::fclose(file_) != 0) Fail();
  }
  void Row(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) buffer_ += '|';
      buffer_ += fields[i];
    }
    buffer_ += "\r\n";
    // Flushing 4,096 bytes short of the reserved 1 MiB leaves room for the next row without the
    // buffer growing. Line has no such check, so its text stays in memory until the destructor.
    if (buffer_.size() > (1 << 20) - 4096) Flush();
  }
  void Line(const std::string& text) {
    buffer_ += text;
    buffer_ += '\n';
  }

 private:
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail();
    buffer_.clear();
  }
  // std::exit does not unwind the stack, so no local Output is destroyed on the way out and a
  // failing destructor cannot run twice.
  [[noreturn]] void Fail() {
    std::perror(path_.c_str());
    std::exit(1);
  }
  std::string path_;
  std::FILE* file_;
  std::string buffer_;
};

std::string Date(int month, int day, int year) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kveldor-uls-dump DIR [LICENCES]\n");
    return 1;
  }
  std::string dir = argv[1];
  uint64_t count = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1400000;
  // Licence draws previous calls from call numbers up to 2 * count - 1. Keeping those below
  // kCallSpace stops them wrapping round onto calls already given out. An argument that is not a
  // number parses as 0 and is refused here.
  if (count == 0 || 2 * count >= kveldor::bench::kCallSpace) {
    std::fprintf(stderr, "kveldor-uls-dump: LICENCES must be 1 to %llu\n",
                 static_cast<unsigned long long>(kveldor::bench::kCallSpace / 2 - 1));
    return 1;
  }
  {
    // The enclosing block closes these three files before the county table is opened.
    Output hd(dir + "/HD.dat"), en(dir + "/EN.dat"), am(dir + "/AM.dat");
    std::vector<std::string> h(51), e(30), a(18);
    for (uint64_t i = 0; i < count; ++i) {
      BenchLicence l = kveldor::bench::Licence(i, count);
      std::string id = std::to_string(l.id);
      std::string grant = Date(l.month, l.day, l.grant_year);
      // Days stop at 28, so adding years to a grant date gives a real date even in February.
      std::string expiry = Date(l.month, l.day, l.grant_year + 10);

      // The vectors are reused for each licence, so fields set only under a condition, such as
      // h[9], must be emptied first.
      std::fill(h.begin(), h.end(), std::string());
      h[0] = "HD", h[1] = id, h[2] = std::to_string(9000000000ull + i), h[4] = l.call, h[5] = std::string(1, l.status),
      h[6] = "HA", h[7] = grant;
      h[8] = expiry;
      if (l.status == 'C') h[9] = Date(l.month, l.day, l.grant_year + 2);
      h[12] = "N", h[13] = "N", h[14] = "N", h[16] = "N", h[19] = "N", h[42] = grant, h[43] = grant;
      hd.Row(h);

      std::fill(e.begin(), e.end(), std::string());
      e[0] = "EN", e[1] = id, e[4] = l.call, e[5] = "L", e[6] = "L" + std::to_string(10000000 + i);
      if (l.club) {
        e[7] = std::string(kveldor::bench::City(i)) + " Amateur Radio Club";
        e[23] = "B";
      } else {
        e[8] = kveldor::bench::FirstName(i), e[10] = kveldor::bench::LastName(i);
        e[9] = i % 3 == 0 ? std::string(1, static_cast<char>('A' + i % 26)) : std::string();
        // Built from the three name fields, so they have to be set before it.
        e[7] = e[10] + ", " + e[8] + (e[9].empty() ? "" : " " + e[9]);
        e[23] = "I";
      }
      e[15] = std::to_string(1 + i % 9999) + " Main St";
      e[16] = kveldor::bench::City(i);
      e[17] = "MN";
      // The longer form has no hyphen: slot 0 with i = 5 gives 010011005.
      e[18] = kveldor::bench::ZipCode(l.zip_slot) + (l.zip_plus_four ? std::to_string(1000 + i % 9000) : "");
      e[12] = std::to_string(6125550000ull + i % 10000);
      e[14] = l.call + "@example.com";
      e[22] = std::to_string(1000000000 + i);
      e[25] = "A", e[26] = grant;
      en.Row(e);

      std::fill(a.begin(), a.end(), std::string());
      a[0] = "AM", a[1] = id, a[4] = l.call;
      // A club's class is 0, which would otherwise put a NUL byte in the row.
      a[5] = l.operator_class ? std::string(1, l.operator_class) : std::string();
      a[6] = l.club ? "" : "D", a[7] = l.club ? "" : "1";
      if (!l.previous_call.empty()) a[13] = "Y", a[15] = l.previous_call, a[16] = "G";
      am.Row(a);
    }
  }
  Output counties(dir + "/usa-ca.txt");
  counties.Line("usa-ca");
  counties.Line("USA Counties");
  counties.Line("W;KH6;KL");
  // Covers every slot a licence can have. County names repeat after 3,000 slots, so slots 0 and
  // 3000 share County 0.
  for (int n = 0; n < kveldor::bench::kZipCount; ++n)
    counties.Line(kveldor::bench::ZipCode(n) + ";MN,County " + std::to_string(n % 3000) + ";-93.2;44.9");
  return 0;
}
