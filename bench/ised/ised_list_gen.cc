// kveldor-ised-list DIR [LINES]: writes a generated amateur list of ISED's
// form (92,000 calls by default) as DIR/amateur_delim.txt and, packed as ISED
// publishes it, DIR/amateur_delim.zip. Like the real list: about 21,000
// lines without street and city, about 2,000 without a province, a few
// hundred club stations, accented names.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every field of a generated line is derived from the line counter by division and remainder, with
// no random source, so the same LINES gives the same bytes on every run. The main function builds
// the whole list in one string, writes it as plain text, then hands the same buffer to libzip. The
// remainders are literal numbers that match the table lengths (16, 12, 11, 13 and 12), so a
// shortened table would be read past its end.
const char* const kFirst[] = {"Jean",    "Hélène", "François", "John",   "Mary",   "Zoë",   "Pierre",  "Anne-Marie",
                              "Raphaël", "Kim",    "Noémie",   "Gaëtan", "Robert", "Linda", "Étienne", "Chloé"};
const char* const kSurname[] = {"Tremblay",        "Gagnon", "Côté",  "Bélanger", "Smith",
                                "Lévesque-Bérubé", "Nguyen", "Brown", "Gauthier", "Bouchard-Dufresne-Ménard",
                                "MacDonald",       "Lee"};
const char* const kCity[] = {
    "Québec",   "Montréal", "Trois-Rivières", "Ottawa",   "Toronto", "Vancouver", "Saint-Jean-sur-Richelieu",
    "Winnipeg", "Halifax",  "Whitehorse",     "Sept-Îles"};
const char* const kProvince[] = {"QC", "ON", "BC", "AB", "MB", "SK", "NS", "NB", "NL", "PE", "YT", "NT", "NU"};
const char* const kPrefix[] = {"VA2", "VA3", "VE2", "VE3", "VE7", "VA7", "VE6", "VE4", "VE5", "VE1", "VO1", "VY1"};

// Writes n in base 26 with the lowest digit first: 0 gives AAA, 1 gives BAA, 26 gives ABA. Values
// from 17,576 on repeat.
std::string Call(unsigned n) {
  std::string suffix;
  for (int i = 0; i < 3; ++i, n /= 26) suffix += static_cast<char>('A' + n % 26);
  return suffix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kveldor-ised-list DIR [LINES]\n");
    return 1;
  }
  const std::string dir = argv[1];
  // Text that is not a number gives 0, which leaves only the heading line.
  const unsigned lines = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 92000;
  std::string text =
      "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
      "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n";
  for (unsigned i = 0; i < lines; ++i) {
    // Calls unique by prefix and suffix: 12 prefixes of 17,576 suffixes.
    const std::string call = std::string(kPrefix[i % 12]) + Call(i / 12);
    // Club wins over no_street, whose value the club branch ignores. With 92,000 lines, i % 46 ==
    // 5 holds for 2,000 of them.
    const bool club = i % 300 == 7, no_street = i % 9 < 2 && i % 23 != 0, no_province = i % 46 == 5;
    const std::string province = no_province ? "" : kProvince[i % 13];
    std::string line = call + ";";
    // Both branches must put out 17 semicolons to fill the 18 columns of the heading; a club
    // leaves the personal name, address and qualifications empty.
    if (club) {
      line += ";;;;" + province + ";;;;;;;Club radioamateur de " + std::string(kCity[i % 11]) + ";Section " +
              std::to_string(i % 17) + ";" + std::to_string(i % 900 + 1) + " boulevard Laurier;" + kCity[i % 11] + ";" +
              province + ";G1V 4L" + std::to_string(i % 10);
    } else {
      line += std::string(kFirst[i % 16]) + ";" + kSurname[(i / 16) % 12] + ";";
      if (!no_street) line += std::to_string(i % 9000 + 1) + " rue de l'Église;" + kCity[(i / 7) % 11];
      else line += ";";
      line += ";" + province + ";" + (no_street ? "" : "H2X 1Y" + std::to_string(i % 10)) + ";A;" +
              (i % 5 == 0 ? "B" : "") + ";" + (i % 10 == 0 ? "C" : "") + ";" + (i % 3 == 0 ? "D" : "") + ";" +
              (i % 4 == 0 ? "E" : "") + ";;;;;;";
    }
    text += line + "\r\n";
  }
  const std::string txt = dir + "/amateur_delim.txt", zipped = dir + "/amateur_delim.zip";
  std::FILE* out = std::fopen(txt.c_str(), "wb");
  // fclose is part of the test because buffered data may fail to reach the disk only then.
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
    std::perror(txt.c_str());
    return 1;
  }
  int error = 0;
  zip_t* archive = zip_open(zipped.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The final 0 leaves the buffer owned by text, which must stay unchanged until zip_close, where
  // libzip reads it and writes the archive.
  zip_source_t* source = archive ? zip_source_buffer(archive, text.data(), text.size(), 0) : nullptr;
  if (!source || zip_file_add(archive, "amateur_delim.txt", source, 0) < 0 || zip_close(archive) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", zipped.c_str());
    return 1;
  }
  return 0;
}
