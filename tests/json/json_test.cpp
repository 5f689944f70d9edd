// The JSON reader (results and exact error lines), the row writer and the escaping.
#include <gtest/gtest.h>

#include "imprimir_qstring.h"

#include "core/conversiones.h"
#include "json/json.h"
#include "json_texto_prueba.h"
#include "filas_en_memoria.h"

namespace {

// One reader case. resultado is in describir's form, with unquoted keys and <vacio> for an empty
// value, and errores holds the expected error lines, each ending in CRLF.
struct CasoLectura {
  const char* nombre;
  QString texto;
  QString resultado;  // as describir() writes it
  QString errores;
};

TEST(LeerJSON, Casos) {
  const CasoLectura casos[] = {
      {"lista de dos numeros tras un blanco", " [1, 2]", "[1,2]", ""},
      {"texto que no es JSON", "x", "<vacio>", "Invalid JSON"},
      {"texto vacio", "", "<vacio>", "Invalid JSON"},
      {"solo blancos y comentario", "  /* nada */ ", "<vacio>", "Invalid JSON"},
      {"comillas simples", "{'a':'b','c':'d'}", "{a:\"b\",c:\"d\"}", ""},
      {"clave sin comillas con blanco", "{first name: 1}", "{firstname:1}", ""},
      {"clave con dos puntos entre comillas", "{\"a:b\":1}", "{a:b:1}", ""},
      {"comentarios de ambos tipos", "{/* uno */ \"a\":1, // dos\n \"b\":2}", "{a:1,b:2}", ""},
      {"comentario de bloque con asteriscos", "[/** a*b **/ 1]", "[1]", ""},
      {"comentario de linea con barra asterisco", "[1, // x /* y\n 2]", "[1,2]", ""},
      {"parentesis como blancos", "([1])", "[1]", ""},
      {"clave repetida", "{\"a\":1,\"a\":2,\"b\":3}", "{a:1}", "Duplicate key: a\r\n"},
      {"booleano invalido en lista", "[tru]", "[false]", "Invalid Boolean at position 2 : tru]\r\n"},
      {"booleano invalido en objeto", "{\"a\":tru}", "{a:false,tru}:<vacio>}",
       "Invalid Boolean at position 6 : tru}\r\nMissing '}': {\"a\":tru}\r\n"},
      {"booleano en mayusculas", "[True]", "[]", "Invalid value at position 2: True]\r\n"},
      {"nulo invalido", "[nul]", "[<vacio>]", "Invalid null value at position 2 : nul]\r\n"},
      {"literales", "[null, true, false]", "[null,true,false]", ""},
      {"lista sin cerrar", "[\"abcdefghij\", \"klmnopqrstuvwxyz\"", "[\"abcdefghij\",\"klmnopqrstuvwxyz\"]",
       "Missing ']': , \"klmnopqrstuvwxyz\"\r\n"},
      {"objeto sin cerrar", "{\"a\":1,", "{a:1,:<vacio>}", "Missing '}': {\"a\":1,\r\n"},
      {"numero al final del texto", "[5", "[<vacio>]", "Missing ']': [5\r\n"},
      {"numero invalido en lista", "[1-2, 3]", "[]", "Invalid number 1-2: , 3]\r\n"},
      {"numero invalido en objeto", "{\"a\":1-2}", "{}", "Invalid number 1-2: a\r\n"},
      {"valor ausente", "{\"a\":}", "{}", "Invalid value at position 6: a\r\n"},
      {"numero fuera de rango", "[1e999]", "[]", "Number out of range 1e999: ]\r\n"},
      {"fallo anidado sigue afuera", "[[1-2], 3]", "[[]]", "Invalid number 1-2: ], 3]\r\n"},
      {"clave sin dos puntos", "{\"a\" 1}", "{a:1}", "Invalid Key at position 6 : a\r\n"},
      {"numeros exactos", "[12345678901234567890, -0.5, 1e3, +.25]", "[12345678901234567890,-0.5,1000,0.25]", ""},
      {"escape u", "[\"\\u00E9\\u00e9\"]", "[\"éé\"]", ""},
      {"escapes", "[\"a\\\"b\\\\c\\/d\\'e\\x\"]", "[\"a\"b\\c/d'ex\"]", ""},
      {"escapes de control", "[\"\\b\\f\\n\\r\\t\"]", "[\"\b\f\n\r\t\"]", ""},
      {"escape u corto salta cuatro", "[\"\\u41\"]", "[\"A\"]", "Missing ']': [\"\\u41\"]\r\n"},
      {"escape u con dos cifras", "[\"\\u6Azzb\"]", "[\"jb\"]", ""},
      {"escape u sin cifras", "[\"\\uzzzzb\"]", QString("[\"") + QChar(0) + "b\"]", ""},
      {"texto sin cerrar", "[\"abc", "[\"abc\"]", "Missing ']': [\"abc\r\n"},
      {"texto tras el valor ignorado", "[1] basura", "[1]", ""},
      {"anidados", "{\"a\":[{\"b\":null},[]],\"c\":{}}", "{a:[{b:null},[]],c:{}}", ""},
      {"acentos", "{\"Nombre\":\"José Ñandú 5€\"}", "{Nombre:\"José Ñandú 5€\"}", ""},
  };
  for (const auto& c : casos) {
    // The errors returned are only those of this read, since each leerJSON empties them first.
    const JsonValor v = leerJSON(c.texto);
    EXPECT_EQ(describir(v), c.resultado) << c.nombre;
    EXPECT_EQ(getErroresJSON(), c.errores) << c.nombre;
  }
}

TEST(LeerJSON, ErroresSeVacianEnCadaLectura) {
  leerJSON(QStringLiteral("x"));
  EXPECT_FALSE(getErroresJSON().isEmpty());
  leerJSON(QStringLiteral("[]"));
  EXPECT_EQ(getErroresJSON(), QString());
}

TEST(LeerJSON, AnidamientoProfundoTerminaConUnError) {
  // The reader stops at 512 levels; position 513 is the 513th '['. The tree keeps the 512 lists
  // already opened, and the loop below counts them through first elements.
  const QString texto = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
  const JsonValor v = leerJSON(texto);
  EXPECT_EQ(getErroresJSON(), "Nesting deeper than 512 levels at position 513\r\n");
  int niveles = 0;
  const JsonValor* p = &v;
  while (p != nullptr && p->esArreglo()) {
    ++niveles;
    p = p->cantidad() > 0 ? &p->elementos()[0] : nullptr;
  }
  EXPECT_EQ(niveles, 512);

  // Exactly at the limit reads cleanly.
  leerJSON(QStringLiteral("[") + QString(511, QLatin1Char('[')) + QString(512, QLatin1Char(']')));
  EXPECT_EQ(getErroresJSON(), QString());
}

TEST(LeerJSON, MuchosErroresNoAgotanLaMemoria) {
  // Every bad Boolean quotes the rest of the text; the error text stays bounded.
  QString texto = QStringLiteral("{");
  // About 20000 entries of some 12 characters each. If every error quoted the whole rest of the
  // text, the error text would reach billions of characters. The first bad value "tru" starts at
  // character 7 of {"k0":tru.
  for (int i = 0; i < 20000; ++i) texto += QStringLiteral("\"k%1\":tru,").arg(i);
  leerJSON(texto);
  const QString e = getErroresJSON();
  EXPECT_TRUE(e.startsWith(QStringLiteral("Invalid Boolean at position 7 : tru,\"k1\"")));
  EXPECT_LT(e.size(), 3 * 1024 * 1024);
}

TEST(LeerJSON, ObjetoDeMuchosMiembros) {
  QString texto = QStringLiteral("{");
  for (int i = 0; i < 200000; ++i) texto += QStringLiteral("\"k%1\":%1,").arg(i);
  // The repeated key comes after 200000 members. It is reported, and it neither adds a member nor
  // replaces the first value, so the count stays 200000 and k150000 is still "150000".
  texto += QStringLiteral("\"k150000\":0}");
  const JsonValor v = leerJSON(texto);
  EXPECT_EQ(v.cantidad(), 200000);
  EXPECT_EQ(getErroresJSON(), "Duplicate key: k150000\r\n");
  EXPECT_EQ(v.miembro(QStringLiteral("k150000"))->aTexto(), "150000");

  // Few members: a repeated key found by the short path as well.
  leerJSON(QStringLiteral("{\"a\":1,\"b\":2,\"c\":3,\"b\":4}"));
  EXPECT_EQ(getErroresJSON(), "Duplicate key: b\r\n");
}

TEST(RecordsetAJSON, FilaConApostrofoYNulo) {
  // The writer turns the apostrophe into a space and the null into an empty string, and it leaves
  // the source at eof.
  FilasEnMemoria rs({"A", "B"}, {{Variant("O'Brien"), Variant::nulo()}});
  EXPECT_EQ(recordsetAJSON(rs), "[{\"A\":\"O Brien\",\"B\":\"\"}]");
  EXPECT_TRUE(rs.eof());
}

TEST(RecordsetAJSON, VacioDaNull) {
  // An empty source, a cursor past the end and a cursor before the start all give the literal
  // null.
  FilasEnMemoria vacio({"A"}, {});
  EXPECT_EQ(recordsetAJSON(vacio), "null");
  FilasEnMemoria alFinal({"A"}, {{Variant("x")}});
  alFinal.moveNext();
  EXPECT_EQ(recordsetAJSON(alFinal), "null");
  FilasEnMemoria antesDelInicio({"A"}, {{Variant("x")}});
  antesDelInicio.irA(-1);
  EXPECT_EQ(recordsetAJSON(antesDelInicio), "null");
}

TEST(RecordsetAJSON, VariasFilasDesdeLaActualConCadaTipo) {
  FilasEnMemoria rs({"id", "Texto", "Tabla"},
                    {
                        {Variant::decimal("1"), Variant("saltada"), Variant::entero(1)},
                        {Variant::decimal("12345678901234567890"), Variant("C:\\dir\\a&b {x}"), Variant(true)},
                        {Variant(int32_t{-7}), Variant(QString::fromUtf8("é€\t\"/")), Variant(QDate(2026, 12, 7))},
                        {Variant(2.5), Variant(QString(QChar(1))), Variant()},
                    });
  rs.moveNext();
  EXPECT_EQ(recordsetAJSON(rs),
            "[{\"id\":\"12345678901234567890\",\"Texto\":\"C:dira\\u0026b \\u007Bx\\u007D\",\"Tabla\":\"True\"},\r\n"
            "{\"id\":\"-7\",\"Texto\":\"\\u00E9\\u0080\\t\\\"/\",\"Tabla\":\"07/12/2026\"},\r\n"
            "{\"id\":\"2.5\",\"Texto\":\"\\u0001\",\"Tabla\":\"\"}]");
  EXPECT_TRUE(rs.eof());
}

TEST(RecordsetAJSON, UnIdDeVeinteCifrasLeidoYEscritoNoPierdeCifras) {
  // A 20-digit number read as a decimal keeps all its digits in the Variant and in the written
  // text.
  const JsonValor v = leerJSON(QStringLiteral("[{\"id\":98765432109876543210}]"));
  ASSERT_EQ(getErroresJSON(), QString());
  const Variant id = v.elementos()[0].miembro(QStringLiteral("id"))->aVariant();
  FilasEnMemoria rs({"id"}, {{id}});
  EXPECT_EQ(recordsetAJSON(rs), "[{\"id\":\"98765432109876543210\"}]");
}

TEST(EscaparTextoJSON, PorCodigoAnsi) {
  struct Caso {
    QString entrada;
    QString salida;
  };
  const Caso casos[] = {
      {"", ""},
      {"simple / texto", "simple / texto"},
      {QString::fromUtf8("é"), "\\u00E9"},
      {QString::fromUtf8("€"), "\\u0080"},
      {QString::fromUtf8("ñÑ"), "\\u00F1\\u00D1"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\"'\\", "\\\" \\\\"},
      {"&{}", "\\u0026\\u007B\\u007D"},
      {QString(QChar(0)) + QChar(0x1F) + QChar(0x7F), "\\u0000\\u001F\x7F"},
      {QString::fromUtf8("☃"), QString::fromUtf8("☃")},
  };
  for (const auto& c : casos) EXPECT_EQ(escaparTextoJSON(c.entrada), c.salida) << c.entrada.toStdString();
}

// What a site writes reads back unchanged at another site: escaped by Windows-1252 code,
// carried as Windows-1252 bytes, read again. \u0080 to \u009F are those code points.
TEST(EscaparTextoJSON, LosSimbolosDeWindows1252VanYVuelvenIntactos) {
  const QString simbolos = QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
  // The 27 symbols are checked one by one below; if the literal did not arrive as 27 characters,
  // this assertion fails first.
  ASSERT_EQ(simbolos.size(), 27);
  for (const QChar c : simbolos) {
    const QString texto = QStringLiteral("a") + c + QStringLiteral("b");
    const QString escapado = escaparTextoJSON(texto);
    // The expected escape is four upper-case hex digits of codigoAnsi, so € gives "0080".
    const QString codigo = QStringLiteral("%1").arg(vb::codigoAnsi(c), 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(escapado, QStringLiteral("a\\u") + codigo + QStringLiteral("b")) << codigo.toStdString();
    const QByteArray cable = vb::aWindows1252(QStringLiteral("[\"") + escapado + QStringLiteral("\"]"));
    // After escaping, the wire bytes are plain ASCII and match the text exactly.
    EXPECT_EQ(cable, QByteArray("[\"a\\u") + codigo.toLatin1() + QByteArray("b\"]"));
    const JsonValor v = leerJSON(vb::desdeWindows1252(cable));
    ASSERT_EQ(getErroresJSON(), QString());
    EXPECT_EQ(v.elementos()[0].aTexto(), texto) << codigo.toStdString();
  }
  // All 27 escaped together in one text also read back unchanged.
  const JsonValor todos = leerJSON(QStringLiteral("[\"") + escaparTextoJSON(simbolos) + QStringLiteral("\"]"));
  EXPECT_EQ(todos.elementos()[0].aTexto(), simbolos);
  // Outside the code page: "?" on the wire.
  EXPECT_EQ(vb::aWindows1252(escaparTextoJSON(QString::fromUtf8("☃ ok"))), QByteArray("? ok"));
}

}  // namespace
