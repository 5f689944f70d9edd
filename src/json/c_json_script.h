// A small command language written as JSON. A script is a list of items, each a text (copied
// to the output) or an object whose member names are commands: "alert" and "input" (through
// the notices port), "switch", "set" / "get" (variables kept for the life of the evaluator),
// "if", "return", and any other name, which emits a placeholder "<%NAME(args)%>".
// Evaluation nests at most 41 levels; deeper values give "ERROR: Nesting level exceeded.".
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

#include "core/puertos.h"
#include "json/json_valor.h"

class cJSONScript {
 public:
  explicit cJSONScript(Avisos& avisos) : avisos_(avisos) {}

  // Parses and evaluates a script; a top-level object evaluates its members' values in order.
  // A text that does not parse cleanly shows the parser's errors in a "Parser Error" message
  // box and gives an empty text.
  QString Eval(const QString& sJSON);
  QString ExecCommand(const JsonValor& obj);

 private:
  QString ejecutarObjeto(const JsonValor& obj);
  // A member evaluated; a missing member evaluates as the empty value.
  QString evaluar(const JsonValor& obj, const QString& nombre);

  Avisos& avisos_;
  QHash<QString, QString> variables_;
  int32_t profundidad_ = 0;
};
