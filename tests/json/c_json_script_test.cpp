// The JSON script evaluator: items, each command, nesting limit, parse failures, and the
// notices it shows or asks.
#include <gtest/gtest.h>

#include "imprimir_qstring.h"
#include "json/c_json_script.h"
#include "support/fakes.h"

namespace {

class EvaluadorScript : public ::testing::Test {
 protected:
  AvisosDePrueba avisos;
  cJSONScript script{avisos};
};

// Each case runs on a new evaluator and must give exactly the expected text; the messages and
// questions recorded by the fake are checked once, after the whole table.
TEST_F(EvaluadorScript, Scripts) {
  struct Caso {
    const char* nombre;
    const char* json;
    QString salida;
  };
  // In these cases an "if" compares texts code by code and ignores case only for eq. So "B" lt "a"
  // is true, since 'B' (66) comes before 'a' (97), and "10" gt "9" is false, since '1' comes
  // before '9'. An unknown type such as "ne" takes the false branch. Any other key becomes an
  // upper-cased <%NAME(...)%> marker. An object argument lists its member values with commas, and
  // a number argument gives empty parentheses.
  const Caso casos[] = {
      {"texto y return", R"(["a", {"return": "b"}])", "ab"},
      {"set y get", R"([{"set": {"name": "x", "value": "5"}}, {"get": {"name": "x"}}])", "5"},
      {"set de un numero", R"([{"set": {"name": "n", "value": 7.50}}, {"get": {"name": "n"}}])", "7.5"},
      {"set reemplaza", R"([{"set": {"name": "x", "value": "1"}}, {"set": {"name": "x", "value": "2"}}, {"get": {"name": "x"}}])",
       "2"},
      {"get sin set usa default", R"([{"get": {"name": "nunca", "default": "z"}}])", "z"},
      {"get sin default", R"([{"get": {"name": "nunca"}}, "."])", "."},
      {"if gt", R"([{"if": {"value1": "b", "value2": "a", "type": "gt", "true": {"return": "T"}, "false": "F"}}])", "T"},
      {"if gt falso", R"([{"if": {"value1": "a", "value2": "b", "type": "GT", "true": "T", "false": "F"}}])", "F"},
      {"if eq sin mayusculas", R"([{"if": {"value1": "ABC", "value2": "abc", "type": "eq", "true": "T", "false": "F"}}])", "T"},
      {"if lt por codigos", R"([{"if": {"value1": "B", "value2": "a", "type": "lt", "true": "T", "false": "F"}}])", "T"},
      {"if gte igual", R"([{"if": {"value1": "a", "value2": "a", "type": "gte", "true": "T", "false": "F"}}])", "T"},
      {"if lte mayor", R"([{"if": {"value1": "b", "value2": "a", "type": "lte", "true": "T", "false": "F"}}])", "F"},
      {"if tipo desconocido", R"([{"if": {"value1": "a", "value2": "a", "type": "ne", "true": "T", "false": "F"}}])", "F"},
      {"if de textos numericos", R"([{"if": {"value1": "10", "value2": "9", "type": "gt", "true": "T", "false": "F"}}])", "F"},
      {"switch sin coincidencia", R"([{"switch": {"case": "x", "default": {"return": "D"}, "items": [{"case": "a", "return": "A"}]}}])",
       "D"},
      {"switch coincide sin mayusculas",
       R"([{"switch": {"case": {"return": "B"}, "default": "D", "items": [{"case": "a", "return": "A"}, {"case": "b", "return": {"return": "OK"}}, {"case": "b", "return": "2"}]}}])",
       "OK"},
      {"switch case de item no se evalua",
       R"([{"switch": {"case": "x", "default": "D", "items": [{"case": {"return": "x"}, "return": "A"}]}}])", "D"},
      {"marcador con objeto", R"([{"foo": {"a": 1, "b": 2}}])", "<%FOO(1,2)%>"},
      {"marcador con texto", R"([{"Bar": "x"}])", "<%BAR(x)%>"},
      {"marcador con numero", R"([{"baz": 3}])", "<%BAZ()%>"},
      {"varios miembros en orden", R"([{"RETURN": "a", "foo": "b", "Return": true}])", "a<%FOO(b)%>True"},
      {"escalares como items", R"([1.50, true, null, false, [1, "x"]])", "1.5truenullfalse1x"},
      {"objeto de primer nivel", R"({"a": "x", "b": {"return": "y"}, "c": null})", "xynull"},
      {"comando con texto no agrega nada", R"([{"alert": "hola"}, {"set": "x"}, {"get": "x"}, {"if": "y"}, {"switch": "z"}, {"input": "w"}, "fin"])",
       "fin"},
  };
  for (const auto& c : casos) {
    // A new evaluator per case, because a variable set in one Eval is still there in later Evals
    // of the same evaluator; otherwise the "x" of one case would change what the next case gets.
    cJSONScript s(avisos);
    EXPECT_EQ(s.Eval(QString::fromUtf8(c.json)), c.salida) << c.nombre;
  }
  // Only an object argument makes alert or input reach the sink: the text arguments in the last
  // case show and ask nothing, so the table leaves both lists empty.
  EXPECT_TRUE(avisos.mensajes.empty());
  EXPECT_TRUE(avisos.preguntas.isEmpty());
}

TEST_F(EvaluadorScript, AlertEInputPorLosAvisos) {
  // Only one answer is queued, so the first input gets "Ana". The second gets no answer, and the
  // expected "Ana-def" shows that its default was evaluated from {"return": "def"}.
  avisos.respuestas.push_back(QStringLiteral("Ana"));
  const QString salida = script.Eval(QString::fromUtf8(
      R"([{"alert": {"message": {"return": "Hola"}, "title": "Aviso"}},
          {"input": {"prompt": "¿Nombre?", "title": "T", "default": "x"}}, "-",
          {"input": {"prompt": "Otra", "title": "T", "default": {"return": "def"}}}])"));
  EXPECT_EQ(salida, "Ana-def");
  ASSERT_EQ(avisos.mensajes.size(), 1u);
  EXPECT_EQ(avisos.mensajes[0].texto, "Hola");
  EXPECT_EQ(avisos.mensajes[0].icono, IconoMensaje::Informacion);
  EXPECT_EQ(avisos.mensajes[0].titulo, "Aviso");
  // Each question is recorded as prompt and title joined by "|"; the default values do not appear.
  EXPECT_EQ(avisos.preguntas, QStringList({QString::fromUtf8("¿Nombre?|T"), "Otra|T"}));
}

TEST_F(EvaluadorScript, VariablesDuranLoQueElEvaluador) {
  // A set adds nothing to the output, yet the value stays in this evaluator for the next Eval; a
  // different evaluator falls back to the default.
  EXPECT_EQ(script.Eval(R"([{"set": {"name": "x", "value": "guardado"}}])"), QString());
  EXPECT_EQ(script.Eval(R"([{"get": {"name": "x", "default": "no"}}])"), "guardado");
  cJSONScript otro(avisos);
  EXPECT_EQ(otro.Eval(R"([{"get": {"name": "x", "default": "no"}}])"), "no");
}

TEST_F(EvaluadorScript, AnidamientoMasAllaDeCuarentaNiveles) {
  // The top-level list is not a call; each inner list and the text are one call each.
  auto anidado = [](int listas) {
    return QString(listas, QLatin1Char('[')) + QStringLiteral("\"x\"") + QString(listas, QLatin1Char(']'));
  };
  // Following the note above, 41 brackets make 40 inner lists plus the text, 41 calls, and still
  // evaluate; 42 brackets make 42 calls and give the error text instead of "x".
  EXPECT_EQ(script.Eval(anidado(41)), "x");
  EXPECT_EQ(script.Eval(anidado(42)), "ERROR: Nesting level exceeded.");
  EXPECT_EQ(script.Eval(anidado(200)), "ERROR: Nesting level exceeded.");
  // Commands nested through their members count too, and the depth is restored afterwards.
  QString comandos = QStringLiteral("\"fondo\"");
  // Each wrap puts the previous command in the default of a get that finds no variable, so
  // evaluating it goes 45 commands deep.
  for (int i = 0; i < 45; ++i) comandos = QStringLiteral("{\"get\": {\"name\": \"nada\", \"default\": %1}}").arg(comandos);
  EXPECT_EQ(script.Eval(QLatin1Char('[') + comandos + QLatin1Char(']')), "ERROR: Nesting level exceeded.");
  // After the failed deep script, 41 levels work again, so the depth count must be back to zero.
  EXPECT_EQ(script.Eval(anidado(41)), "x");

  // 42 levels given directly to ExecCommand: the innermost call reports it.
  JsonValor v = JsonValor::texto(QStringLiteral("x"));
  // 41 lists around the text. The outermost list now counts, because it goes to ExecCommand
  // directly rather than through Eval, so there are 42 calls.
  for (int i = 0; i < 41; ++i) {
    JsonValor l = JsonValor::arreglo();
    l.agregarElemento(v);
    v = l;
  }
  EXPECT_EQ(script.ExecCommand(v), "ERROR: Nesting level exceeded.");
}

TEST_F(EvaluadorScript, NumerosConPunto) {
  EXPECT_EQ(script.ExecCommand(JsonValor::numero(QStringLiteral("1.5"))), "1.5");
  // A default-constructed value adds nothing.
  EXPECT_EQ(script.ExecCommand(JsonValor()), QString());
}

TEST_F(EvaluadorScript, ErrorDeLecturaEnUnaVentana) {
  // Text cut short and text that is not JSON both give empty output and one Exclamacion message
  // each, titled "Parser Error". The message holds the reader's error lines: the first ends in
  // CRLF, while "Invalid JSON" does not.
  EXPECT_EQ(script.Eval(QStringLiteral("[\"a\", ")), QString());
  EXPECT_EQ(script.Eval(QStringLiteral("hola")), QString());
  ASSERT_EQ(avisos.mensajes.size(), 2u);
  EXPECT_EQ(avisos.mensajes[0].texto, "Missing ']': [\"a\", \r\n");
  EXPECT_EQ(avisos.mensajes[0].icono, IconoMensaje::Exclamacion);
  EXPECT_EQ(avisos.mensajes[0].titulo, "Parser Error");
  EXPECT_EQ(avisos.mensajes[1].texto, "Invalid JSON");
}

}  // namespace
