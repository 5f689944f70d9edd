// Inputs found by fuzzing the JSON reader and the HTTP splitter, kept as regression cases: each
// must be read without crash or hang, and keep the properties the fuzz harnesses check.
#include <gtest/gtest.h>

#include "core/conversiones.h"
#include "imprimir_qstring.h"
#include "json/json.h"

namespace {

// The wire's bytes as the reader sees them.
QString desdeBytes(const char* datos, size_t n) {
  return vb::desdeWindows1252(QByteArray(datos, static_cast<qsizetype>(n)));
}

// Comments, parentheses and quotes interleaved with control bytes; took the fuzzer past its
// time limit once (under heavy machine load) and is kept to watch the reader's speed on it.
const char kComentariosYControles[] =
    "\012\012\012*\012\012\012\012\012\012\012\012\012\012\012\012\012*/*/\012/\015*/\012//\012/*/*/\012///"
    "\012/\015*/\012//5\001\000,\015*/\012//5\001\000\015*/\012\015*/\012//\012/\015*/\012//5\001\000\001[ */{"
    "'''': 'ab,,\042Camp{'a\033'o*/\327\335\207\244\213\215\242\000\015*/\012/\012//\015*/\012//4/*/\012///"
    "\012/\015*/\012//5\001\000\015*/\012//5\001\000\015*/\012\015*/\012//\012/\015*/\012//5\001\000\001\217 "
    "\000\015\012\012\012\012\012\012\012*/*/\012/\015*/\012//5\001\000,\015*/\012//5\001\000\015*/\012\015*/"
    "\012//\012/\015*/\012//\0015\001\000\217 */{'''\012\012\012\012\012\377\377\377\377\377\377\377\377\377"
    "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
    "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\012\012\012*/*/\012/\015"
    "*/\012//\012/*/*/\012///\012/\015*/\012//5\001\000,\015*/\012//5\001\000\015*/\012\015*/\012//\012/\015*/"
    "\012//5\001\000\001\217 */{'''': 'ab,,\042Camp{'a\033'o*/\327\335\207\244\213\215\242\000\015*/\012/\012/"
    "/\015*/\012//4/*/\012///\012/\015*/\012//5\001\000\015*/\012//5\001\000\015*/\012\015*/\012//\012/\015*/"
    "\012//5\001\000\001\217 \000\015\012': ab,,\042Camp{'a\033'o*/\327\335\207\244\213\215\242\000\015*/\012/"
    "\012//\015*/\012//4/*/\012///\012/\015*/\012//5\012/\015*/\012//5\001\000\001\217 \000\015\012\012\012"
    "\012\012\012\012*/*/\012/\015*/\012//\012/*/*/\012///\012/\015*/\012//\015*/\217 \000\015*/\012/\012//"
    "\015*/*/\012//\012/\015*/\012//5\001\000\015*/\012\001\000\015*/\012/\314\012/'*/\012/\015//5\374\000\015";

TEST(RegresionFuzz, EntradasDelLector) {
  struct Caso {
    const char* nombre;
    QString texto;
  };
  const Caso casos[] = {
      {"comentarios y controles", desdeBytes(kComentariosYControles, sizeof(kComentariosYControles) - 1)},
  };
  for (const auto& c : casos) {
    const JsonValor v = leerJSON(c.texto);
    const QString errores = getErroresJSON();
    EXPECT_TRUE(v.esVacio() || v.esObjeto() || v.esArreglo()) << c.nombre;
    EXPECT_FALSE(v.esVacio() && errores.isEmpty()) << c.nombre;

    QString esperado = c.texto;
    for (QChar& ch : esperado) ch = ch == QLatin1Char('\'') ? QLatin1Char(' ') : vb::caracterAnsi(static_cast<unsigned char>(vb::codigoAnsi(ch)));
    const JsonValor lista = leerJSON(QStringLiteral("[\"") + escaparTextoJSON(c.texto) + QStringLiteral("\"]"));
    EXPECT_EQ(getErroresJSON(), QString()) << c.nombre;
    ASSERT_EQ(lista.cantidad(), 1) << c.nombre;
    EXPECT_EQ(lista.elementos()[0].aTexto(), esperado) << c.nombre;
  }
}

}  // namespace
