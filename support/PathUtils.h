// Program folders, path building and splitting, and whole-file reads and writes.
// Paths are joined with "/"; the splitters accept "/" and "\" alike. Folder texts returned
// end with "/" unless a comment says otherwise. Nothing here throws.
#pragma once

#include <cstddef>
#include <list>
#include <string>

// Program folders
std::string GetModulePath();      // full path of the program file; empty on failure
std::string GetModuleDirectory(); // its folder, ending with "/"; empty on failure
// Copies GetModuleDirectory into buffer; 1 when the text and its terminating zero fit, else 0.
int GetModuleDirectoryToBuffer(char* buffer, std::size_t size);
// The user's private temporary folder (mode 0700, owned, not a symlink); empty on failure.
std::string GetTempFolder();
// The user's data folder, without a trailing "/"; empty on failure.
std::string GetCommonAppDataFolder();
// The program's data folder (data folder / program base name), created; ends with "/".
std::string GetProgramDataFolder();

// Building paths
std::string
EnsureTrailingBackslash(const std::string& text); // appends "/" unless ending in a separator
std::string JoinPath(const std::string& first, const std::string& second, const std::string& third);
std::string JoinPath(const char* first, const char* second, const char* third);
std::string MakeModulePath(const std::string& name, const std::string& sub);
std::string MakeModulePath(const char* name, const char* sub);
std::string MakeTempPath(const std::string& name, const std::string& sub);
std::string MakeProgramDataPath(const std::string& name, const std::string& sub);
std::string MakeProgramDataPath(const char* name, const char* sub);

// Splitting paths; a file name longer than 255 bytes gives empty results.
std::string ExtractFileName(const std::string& path);      // name with extension
std::string ExtractFileBaseName(const std::string& path);  // name without extension
std::string ExtractFileDirectory(const std::string& path); // folder with its separator, or empty

// Files and folders
bool IsExistingFile(const char* path);
bool IsExistingDirectory(const char* path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectoryTree(const char* path);
// Deletes the folder with everything in it, never following a symlink (a symlink inside is
// removed as a link; a path that is itself a symlink is refused). True when the folder is gone.
bool DeleteDirectoryTree(const char* path);
// The whole file, zero bytes included; empty when it cannot be read.
std::string ReadFileToString(const std::string& path);
// Creates or truncates the file and writes the bytes; true only when every byte was written.
bool WriteStringToFile(const std::string& path, const std::string& data);
bool WriteBufferToFile(const std::string& path, const void* data, std::size_t size);
// Names (without folder) of the files in folder whose extension matches the pattern ("*" for
// all), compared without regard to case; folders and names beginning with "." are left out.
// Sorted by name without regard to case.
std::list<std::string> ListFiles(const std::string& folder, const std::string& extension);
