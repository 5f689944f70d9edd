// The chunked string builder: growth by chunks, insert/remove bounds (error 9), Find's
// positions, HeapMinimize.
#include <gtest/gtest.h>

#include "imprimir_qstring.h"

#include <functional>

#include "core/errores.h"
#include "json/c_string_builder.h"

namespace {

// Runs f and returns the number of the ErrorVB it throws, or 0 when nothing is thrown; other
// exceptions pass through to the test.
int numeroDeError(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErrorVB& e) {
    return e.numero();
  }
  return 0;
}

// Capacity stays 0 until the first append, then grows by whole chunks of 8192.
TEST(cStringBuilder, CreceDeAPedazos) {
  cStringBuilder sb;
  EXPECT_EQ(sb.Length(), 0);
  EXPECT_EQ(sb.Capacity(), 0);
  EXPECT_EQ(sb.ChunkSize(), 8192);
  EXPECT_EQ(sb.toString(), QString());
  sb.Append(QStringLiteral("x"));
  EXPECT_EQ(sb.Capacity(), 8192);
  EXPECT_EQ(sb.Length(), 1);

  cStringBuilder grande;
  grande.Append(QString(20000, QLatin1Char('a')));
  // 20000 characters need three chunks: 3 × 8192 = 24576.
  EXPECT_EQ(grande.Capacity(), 24576);
  EXPECT_EQ(grande.Length(), 20000);

  // Character by character gives the same capacity and content.
  cStringBuilder uno;
  // Growing one character at a time reaches the same three chunks; i % 26 cycles through a to z.
  for (int i = 0; i < 20000; ++i) uno.Append(QChar(u'a' + i % 26));
  EXPECT_EQ(uno.Capacity(), 24576);
  EXPECT_EQ(uno.toString().size(), 20000);
  EXPECT_EQ(uno.toString().left(3), "abc");

  // A new chunk size applies at the next growth only.
  sb.setChunkSize(10);
  EXPECT_EQ(sb.Capacity(), 8192);
  // Length 1 + 8195 = 8196 is 4 past 8192, so one chunk of the new size 10 is added, giving 8202.
  sb.Append(QString(8195, QLatin1Char('b')));
  EXPECT_EQ(sb.Capacity(), 8192 + 10);
  // A zero chunk size raises error 5 and keeps the old size.
  EXPECT_EQ(numeroDeError([&] { sb.setChunkSize(0); }), 5);
  EXPECT_EQ(sb.ChunkSize(), 10);
}

TEST(cStringBuilder, AgregarLineaYReemplazar) {
  cStringBuilder sb;
  // AppendNL ends the text with CRLF.
  sb.AppendNL(QStringLiteral("uno"));
  sb.AppendByVal(QStringLiteral("dos"));
  sb.Append(QLatin1StringView("-tres"));
  EXPECT_EQ(sb.toString(), "uno\r\ndos-tres");

  // Replacing the text sets the capacity to whole chunks: "corto" needs one chunk, and an empty
  // text needs none.
  sb.setTheString(QStringLiteral("corto"));
  EXPECT_EQ(sb.toString(), "corto");
  EXPECT_EQ(sb.Capacity(), 8192);
  sb.setTheString(QString());
  EXPECT_EQ(sb.Length(), 0);
  EXPECT_EQ(sb.Capacity(), 0);

  sb.Append(QStringLiteral("algo"));
  sb.Clear();
  EXPECT_EQ(sb.toString(), QString());
  EXPECT_EQ(sb.Capacity(), 0);
}

TEST(cStringBuilder, InsertarYQuitar) {
  cStringBuilder sb;
  sb.Append(QStringLiteral("medio"));
  // Inserting at Length appends at the end; positions count from 0, so 3 places "|" after "[me".
  sb.Insert(sb.Length(), QStringLiteral("]"));
  sb.Insert(0, QStringLiteral("["));
  sb.InsertByVal(3, QStringLiteral("|"));
  EXPECT_EQ(sb.toString(), "[me|dio]");

  EXPECT_EQ(numeroDeError([&] { sb.Insert(sb.Length() + 1, QStringLiteral("x")); }), 9);
  EXPECT_EQ(numeroDeError([&] { sb.Insert(-1, QStringLiteral("x")); }), 9);
  EXPECT_EQ(sb.toString(), "[me|dio]");

  // With Length 8, Remove(3, 6) would reach position 9. A start past the end fails even with a
  // count of 0, and so does a negative start; each raises 9 and leaves the text unchanged.
  EXPECT_EQ(numeroDeError([&] { sb.Remove(3, 6); }), 9);
  EXPECT_EQ(numeroDeError([&] { sb.Remove(9, 0); }), 9);
  EXPECT_EQ(numeroDeError([&] { sb.Remove(-1, 1); }), 9);
  EXPECT_EQ(sb.toString(), "[me|dio]");
  sb.Remove(3, 1);
  EXPECT_EQ(sb.toString(), "[medio]");
  sb.Remove(0, sb.Length());
  EXPECT_EQ(sb.toString(), QString());
  // Removing everything keeps the chunk already held.
  EXPECT_EQ(sb.Capacity(), 8192);

  // A text longer than a chunk inserted into a nearly full builder grows by enough chunks.
  cStringBuilder lleno;
  lleno.Append(QString(8190, QLatin1Char('a')));
  // 8190 + 10000 = 18190 characters need three chunks. The b's fill positions 4 to 10003, so
  // mid(10003, 3) is "baa".
  lleno.Insert(4, QString(10000, QLatin1Char('b')));
  EXPECT_EQ(lleno.Capacity(), 24576);
  EXPECT_EQ(lleno.Length(), 18190);
  const QString t = lleno.toString();
  EXPECT_EQ(t.left(5), "aaaab");
  EXPECT_EQ(t.mid(10003, 3), "baa");
  EXPECT_EQ(t.right(1), "a");
}

TEST(cStringBuilder, Buscar) {
  cStringBuilder sb;
  sb.Append(QStringLiteral("Hola Mundo"));
  struct Caso {
    const char* buscado;
    int32_t desde;
    int compare;
    int32_t esperado;
  };
  const Caso casos[] = {
      {"Mundo", 1, 0, 6},  {"mundo", 1, 0, 0},  {"mundo", 1, 1, 6},   {"n", 3, 0, 8}, {"o", 3, 0, 0}, {"o", 0, 0, 2},
      {"o", -5, 0, 2},     {"Hola", 2, 0, 0},   {"xyz", 1, 0, 0},
      // The last character sits at position Length: not reported.
      {"a M", 1, 0, 4},    {"do", 1, 0, 9},     {"Hola", 99999, 0, 0},
  };
  for (const auto& c : casos)
    EXPECT_EQ(sb.Find(QString::fromUtf8(c.buscado), c.desde, c.compare), c.esperado) << c.buscado << " " << c.desde;
  EXPECT_EQ(sb.Find(QStringLiteral("o"), 10), 0);
}

TEST(cStringBuilder, MinimizarDejaUnPedazoLibre) {
  cStringBuilder sb;
  sb.Append(QString(20000, QLatin1Char('a')));
  EXPECT_EQ(sb.Capacity(), 24576);
  sb.Remove(10, 19990);
  // Ten characters remain, which round up to one chunk of 8192. Appending 8182 fills that chunk
  // exactly, and one more character adds a second chunk.
  sb.HeapMinimize();
  EXPECT_EQ(sb.Capacity(), 8192);
  EXPECT_EQ(sb.toString(), QString(10, QLatin1Char('a')));
  sb.Append(QString(8182, QLatin1Char('c')));
  EXPECT_EQ(sb.Capacity(), 8192);
  sb.Append(QStringLiteral("d"));
  EXPECT_EQ(sb.Capacity(), 16384);
}

}  // namespace
