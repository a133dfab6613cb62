// The zip archive of the translation files, built in memory with minizip.
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "hxws/pkg/translator/translator.h"
#include "lib/helpers/syserr.h"

namespace omnix::translator {

namespace {

// A growing byte buffer that minizip writes its archive into.
struct MemoryFile {
  std::string data;   // the archive so far
  size_t pos = 0;     // the write position, bytes
  bool open = false;  // opened by minizip and not yet closed
};

voidpf MemOpen(voidpf opaque, const void* /*filename*/, int /*mode*/) {
  auto* f = static_cast<MemoryFile*>(opaque);
  f->open = true;
  return f;
}

uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  const size_t n = std::min<size_t>(size, f->data.size() - std::min(f->pos, f->data.size()));
  std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<uLong>(n);
}

uLong MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  if (f->pos + size > f->data.size()) f->data.resize(f->pos + size);
  std::memcpy(f->data.data() + f->pos, buf, size);
  f->pos += size;
  return size;
}

ZPOS64_T MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  size_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = f->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = f->data.size();
      break;
    default:
      return -1;
  }
  f->pos = base + static_cast<size_t>(offset);
  return 0;
}

int MemClose(voidpf, voidpf stream) {
  static_cast<MemoryFile*>(stream)->open = false;
  return 0;
}

int MemError(voidpf, voidpf) { return 0; }

}  // namespace

errors::Result<std::string> Translator::GetTranslationArchive(
    const std::vector<std::string>& skip) const {
  namespace fs = std::filesystem;
  const std::string folder = dataPath.empty() ? translationsDir : dataPath + "/Translations";
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    return {{}, helpers::NewSysError("stat", folder, errno)};
  }

  MemoryFile mem;
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = MemOpen;
  funcs.zread_file = MemRead;
  funcs.zwrite_file = MemWrite;
  funcs.ztell64_file = MemTell;
  funcs.zseek64_file = MemSeek;
  funcs.zclose_file = MemClose;
  funcs.zerror_file = MemError;
  funcs.opaque = &mem;
  zipFile zf = zipOpen2_64("translations.zip", APPEND_STATUS_CREATE, nullptr, &funcs);
  if (!zf) return {{}, errors::New("creating the translation archive failed")};

  // The folder and its subfolders (links to folders are not followed); a
  // subfolder or entry that cannot be read is passed over. Entries are taken
  // in name order, so that an archive does not depend on the order of the
  // folder's entries on disk.
  std::vector<fs::path> files;
  std::vector<fs::path> folders{folder};
  while (!folders.empty()) {
    const fs::path current = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      const fs::file_status st = it->symlink_status(sec);
      if (sec) continue;
      if (fs::is_directory(st)) {
        folders.push_back(it->path());
        continue;
      }
      if (it->path().filename().string().ends_with(".translation")) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());

  errors::Error err;
  for (const fs::path& p : files) {
    const std::string name = p.filename().string();
    const std::string part = name.substr(0, name.size() - std::string_view(".translation").size());
    if (std::find(skip.begin(), skip.end(), part) != skip.end()) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      err = helpers::NewSysError("open", p.string(), errno);
      break;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION,
                              data.size() >= 0xffffffffu ? 1 : 0) != ZIP_OK) {
      err = errors::Errorf("creating the archive entry %s failed", name);
      break;
    }
    if (zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      err = errors::Errorf("writing the archive entry %s failed", name);
      break;
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK && !err) {
    err = errors::New("closing the translation archive failed");
  }
  if (err) return {{}, err};
  return {std::move(mem.data), nullptr};
}

}  // namespace omnix::translator
