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

thread_local MessageSink* diverted = nullptr;

void put(const std::string& line) {
  if (diverted != nullptr) {
    diverted->text += line;
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

void divertMessages(MessageSink* sink) { diverted = sink; }

MessageSink* messagesDiverted() { return diverted; }

void writeMessages(const std::string& text) {
  if (!text.empty()) put(text);
}

void warn(const char* operation, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = std::string(operation) + " warning: " + formatted(format, args);
  va_end(args);
  put(line);
}

void reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = "Error: " + formatted(format, args);
  va_end(args);
  put(line);
}

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = formatted(format, args);
  va_end(args);
  put(line);
}

namespace {
void (*failureHook)(int) = nullptr;
}  // namespace

void onFailure(void (*hook)(int status)) { failureHook = hook; }

void fail(int status, const char* format, ...) {
  if (diverted != nullptr) {
    va_list args;
    va_start(args, format);
    diverted->failure = MessageSink::Failure{status, formatted(format, args)};
    va_end(args);
    throw DivertedFailure{};
  }
  if (failureHook != nullptr) failureHook(status);
  va_list args;
  va_start(args, format);
  std::string line = "Error: " + formatted(format, args);
  va_end(args);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::_Exit(status);
}
