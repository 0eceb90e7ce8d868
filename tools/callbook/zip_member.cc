/*
 * Tells a zip archive by its first four bytes and unpacks one text member of it into memory. A
 * read opens the archive, settles on a member index, checks the stated size and then unpacks block
 * by block. A failure on the way leaves as a CallbookError that begins with the path, and the
 * unique_ptr deleters release the libzip handles.
 */
#include "tools/callbook/zip_member.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "common/text.h"
#include "samdriver/callbook_error.h"

namespace kveldor::callbook_tool {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool EndsWithTxt(const std::string& name) {
  // The length test comes first so that the substr start cannot wrap below zero; a member named
  // just ".txt" does not count.
  return name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".TXT";
}

}  // namespace

bool LooksLikeZip(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[4] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return got == 4 && head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

std::string ReadZipMember(const std::string& path, const std::string& name, size_t limit) {
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_error_t why;
    zip_error_init_with_code(&why, error);
    // Copied into a string because the text may belong to why, which is finished on the next line.
    const std::string text = zip_error_strerror(&why);
    zip_error_fini(&why);
    throw CallbookError(path + ": not a zip archive that opens (" + text + ")");
  }
  const zip_int64_t members = zip_get_num_entries(archive.get(), 0);
  zip_int64_t chosen = -1, texts = 0, last_text = -1;
  for (zip_int64_t i = 0; i < members; ++i) {
    const char* member = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!member) continue;
    // A match by name wins at once, however many .txt members came before it.
    if (UpperCase(member) == UpperCase(name)) {
      chosen = i;
      break;
    }
    if (EndsWithTxt(member)) ++texts, last_text = i;
  }
  // With "a.txt" and "b.TXT" and no match by name, texts is 2, chosen stays -1 and the call
  // throws.
  if (chosen < 0 && texts == 1) chosen = last_text;
  if (chosen < 0) throw CallbookError(path + ": holds no " + name + " (nor a single .txt member)");

  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(chosen), 0, &info) != 0)
    throw CallbookError(path + ": " + zip_strerror(archive.get()));
  if ((info.valid & ZIP_STAT_SIZE) && info.size > limit)
    throw CallbookError(path + ": the list would unpack to more than " + std::to_string(limit) + " bytes");
  // Declared after archive, so it is closed before the archive it reads from is discarded.
  std::unique_ptr<zip_file_t, MemberCloser> member(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(chosen), 0));
  if (!member) throw CallbookError(path + ": " + zip_strerror(archive.get()));
  // The size the archive states is not trusted: the read stops at the limit.
  std::string text;
  std::vector<char> block(1 << 16);
  while (true) {
    const zip_int64_t got = zip_fread(member.get(), block.data(), block.size());
    if (got < 0) throw CallbookError(path + ": the list does not unpack (" + zip_file_strerror(member.get()) + ")");
    if (got == 0) break;
    // Checked before the append, so text never outgrows limit; a member of exactly limit bytes
    // still passes.
    if (text.size() + static_cast<size_t>(got) > limit)
      throw CallbookError(path + ": the list would unpack to more than " + std::to_string(limit) + " bytes");
    text.append(block.data(), static_cast<size_t>(got));
  }
  return text;
}

}  // namespace kveldor::callbook_tool
