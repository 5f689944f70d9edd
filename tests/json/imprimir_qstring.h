// Shows QStrings as text in test failure messages. Every test source of an executable that
// compares QStrings must include it, or the printers instantiated differently clash.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
