#include "core/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string formatted(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}
}  // namespace

void warn(const char* operation, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = std::string(operation) + " warning: " + formatted(format, args);
  va_end(args);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = "Error: " + formatted(format, args);
  va_end(args);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = formatted(format, args);
  va_end(args);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {
void (*failureHook)(int) = nullptr;
}  // namespace

void onFailure(void (*hook)(int status)) { failureHook = hook; }

void fail(int status, const char* format, ...) {
  if (failureHook != nullptr) failureHook(status);
  va_list args;
  va_start(args, format);
  std::string line = "Error: " + formatted(format, args);
  va_end(args);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::_Exit(status);
}
