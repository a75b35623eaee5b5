// Salts for hash tables that hold names a client chose (the XML parser's), so a request
// cannot be built to collide. Each salt is fresh kernel randomness, drawn from a small
// per-process pool: a FastCGI process parses many requests, and one getrandom(2) for
// dozens of them saves a system call on every request.
#pragma once

namespace norvo {

// A fresh unpredictable value; 0 when the kernel gives no randomness (the parser then
// draws its own).
unsigned long HashSalt() noexcept;

}  // namespace norvo
