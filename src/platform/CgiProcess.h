// What a CGI process needs of the system: its environment, its standard streams as raw
// descriptors (binary, no line-end translation), and the set-up that keeps them so.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvo {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// Once at start-up, before the streams are used: a web server that stops reading must not
// end the process (the write fails instead, and the exit code stays 0), nor must a file
// size limit (the Upload's write fails and is answered); where the C runtime translates
// line ends, standard input and output are switched to binary, or a body holding CR or
// byte 0x1A would arrive cut and every "\n" of the answer would become "\r\n". Where a
// web server ends the process by a stop signal, an Upload's named temporary file is
// removed first.
void PrepareCgiProcess() noexcept;

// The process's environment as "NAME=value" strings, ending with a null pointer; lives as
// long as the process. Where the system keeps it as UTF-16, it is given as UTF-8.
char** ProcessEnvironment();

// One read(2) of up to `count` bytes: the count read, 0 at the end, -1 with errno set.
long ReadDescriptor(int fd, void* buffer, std::size_t count) noexcept;
// One write of up to `count` bytes: the count written, -1 with errno set.
long WriteDescriptor(int fd, const void* data, std::size_t count) noexcept;
// One gathered write of two pieces, `first` then `second` (writev(2) where there is one):
// the count written of both together, -1 with errno set.
long WriteDescriptorPair(int fd, std::string_view first, std::string_view second) noexcept;

// Writes `line` and a line feed to standard error in one call, so that lines of concurrent
// processes do not interleave. Never fails.
void WriteStandardErrorLine(std::string_view line) noexcept;

}  // namespace norvo
