// Large setting values in files of their own below the settings directory.
//
// Picture values are long texts that would bloat the event file, so when the
// event server runs with a settings directory they are written to files named
// by the MD5 of the text and the event file keeps only the MD5. This is a
// file format shared by every event server started with the same directory:
//
//   <settings directory>/<h[0..1]>/<h>.dat
//
// where h is the MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal
// digits, and the file holds the text encoded as Windows-1252 (one byte per
// character, nothing added). Identical texts share one file. Files are never
// deleted: a changed value gets a new file, and the old one stays for every
// other setting or event that may still name it.
//
// The hash that GetExternal reads comes from the event file's content, so it
// is accepted only as exactly 32 hexadecimal digits: nothing else can lead a
// crafted event file to another file.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::setting {

// Length of an MD5 in hexadecimal digits.
inline constexpr size_t kHashLen = 32;

// Sets the settings directory of this process (the event server's start
// option "settingsDir"); empty means none, and then no value goes to a file.
void SetSettingsDir(std::string_view dir);
// The settings directory; empty when none is configured.
std::string SettingsDir();

// Whether hash is exactly kHashLen hexadecimal digits.
bool ValidHash(std::string_view hash);

// Writes the value's file (creating the folders as needed) and returns its
// hash. Readers never see a half-written file: the bytes go to a private
// temporary file in the same folder that then takes the file's name.
errors::Result<std::string> SaveExternal(std::string_view value);

// The text of the file named by hash: "md5 hash value invalid" for anything
// but 32 hexadecimal digits, "settings directory not configured" without a
// settings directory, else the system's error when the file cannot be read.
errors::Result<std::string> GetExternal(std::string_view hash);

// The path of the file of hash below dir (with or without a trailing "/").
std::string ExternalPath(std::string_view dir, std::string_view hash);

}  // namespace omnix::setting
