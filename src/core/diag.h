// Messages on standard error.
#pragma once

/// Writes "<operation> warning: <message>" on standard error. Warnings never
/// change the exit status.
[[gnu::format(printf, 2, 3)]] void warn(const char* operation, const char* format, ...);

/// Writes "Error: <message>" on standard error and ends the process with status.
[[noreturn, gnu::format(printf, 2, 3)]] void fail(int status, const char* format, ...);
