#pragma once

#include <string>
#include <vector>

class Engine;
class QWidget;

// The application library's entry point. It receives the running engine and the
// program arguments (UTF-8, without the program name) and returns its root view; the
// caller takes ownership of it.
using AppEntryPoint = QWidget* (*)(Engine& engine, const std::vector<std::string>& arguments);

inline constexpr char kAppEntryPointSymbol[] = "velarix_app_main";

#if defined(__GNUC__)
#define VELARIX_APP_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define VELARIX_APP_EXPORT extern "C"
#endif
