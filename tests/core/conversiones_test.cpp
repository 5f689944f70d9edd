// The value type and the program's conversions, as tables of cases: text forms, numbers with
// halves to even and their errors, "reads as a number", "reads as a date", Windows-1252.
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "core/conversiones.h"
#include "core/errores.h"

// Readable QString in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using TextoOError = std::variant<QString, int>;

// Runs f and returns either its result or the number of the error it raised.
template <typename T>
std::variant<T, int> resultado(const std::function<T()>& f) {
  // Only ErrorVB is caught; any other exception still ends the test.
  try {
    return f();
  } catch (const ErrorVB& e) {
    return e.numero();
  }
}

// Returns an int, so the expected value selects the error alternative of the variant rather than
// the text or number one.
int err(int n) { return n; }

// Times are built in UTC. A date of 1899-12-30 stands for a value that is a time only, as the
// "hora sola" and "10:30" cases show.
QDateTime fh(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(Conversiones, TextoDeCadaTipo) {
  struct Caso {
    const char* nombre;
    Variant valor;
    std::variant<QString, int> esperado;
  };
  // An empty value gives empty text, while a null raises error 94. Singles print with 7
  // significant digits and doubles with 15. From 1e15 up, and at 1e-05 and below, doubles switch
  // to exponent form. Currency holds ten-thousandths: moneda(-12345) is -1.2345, and
  // monedaDesde(2.00005) keeps four decimals, giving 2. Decimals print in canonical form: sign,
  // leading and trailing zeros dropped, exponent expanded, minus zero as 0. Dates print as
  // dd/MM/yyyy, with the time only when it is not zero.
  const Caso casos[] = {
      {"vacio", Variant(), QString()},
      {"nulo", Variant::nulo(), err(94)},
      {"verdadero", Variant(true), QStringLiteral("True")},
      {"falso", Variant(false), QStringLiteral("False")},
      {"entero", Variant::entero(-32768), QStringLiteral("-32768")},
      {"largo", Variant(int32_t{2147483647}), QStringLiteral("2147483647")},
      {"simple", Variant(1.1f), QStringLiteral("1.1")},
      {"simple siete cifras", Variant(1234567.0f / 3.0f), QStringLiteral("411522.3")},
      {"doble", Variant(1234.5), QStringLiteral("1234.5")},
      {"doble negativo", Variant(-0.25), QStringLiteral("-0.25")},
      {"doble cero", Variant(0.0), QStringLiteral("0")},
      {"doble quince cifras", Variant(1.0 / 3.0), QStringLiteral("0.333333333333333")},
      {"doble grande", Variant(1e15), QStringLiteral("1E+15")},
      {"doble bajo 1e15", Variant(1e14), QStringLiteral("100000000000000")},
      {"doble pequeno", Variant(0.00001), QStringLiteral("1E-05")},
      {"doble 0.0001", Variant(0.0001), QStringLiteral("0.0001")},
      {"moneda", Variant::moneda(-12345), QStringLiteral("-1.2345")},
      {"moneda entera", Variant::moneda(50000), QStringLiteral("5")},
      {"moneda decimales", Variant::moneda(12500), QStringLiteral("1.25")},
      {"moneda desde doble", Variant::monedaDesde(2.00005), QStringLiteral("2")},
      {"decimal 20 cifras", Variant::decimal("12345678901234567890"), QStringLiteral("12345678901234567890")},
      {"decimal canonico", Variant::decimal("+001.500"), QStringLiteral("1.5")},
      {"decimal exponente", Variant::decimal("1.5e3"), QStringLiteral("1500")},
      {"decimal exponente negativo", Variant::decimal("-15e-3"), QStringLiteral("-0.015")},
      {"decimal menos cero", Variant::decimal("-0.000"), QStringLiteral("0")},
      {"fecha", Variant(QDate(2026, 3, 7)), QStringLiteral("07/03/2026")},
      {"fecha y hora", Variant(fh(2026, 12, 7, 10, 30, 5)), QStringLiteral("07/12/2026 10:30:05")},
      {"hora sola", Variant(fh(1899, 12, 30, 8, 5, 0)), QStringLiteral("08:05:00")},
      {"texto", Variant("José"), QStringLiteral("José")},
  };
  for (const auto& c : casos) {
    const auto r = resultado<QString>([&] { return vb::CStr(c.valor); });
    EXPECT_EQ(r, c.esperado) << c.nombre;
  }
}

TEST(Conversiones, NumerosConMitadesAlPar) {
  enum Func { Dbl, Int, Lng };
  struct Caso {
    const char* nombre;
    Func f;
    Variant valor;
    std::variant<double, int> esperado;  // value, or error number
  };
  // CInt and CLng round halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Range is
  // checked after rounding, so 32767.5 becomes 32768 and overflows with error 6, while -32768.5
  // becomes -32768 and fits. Text is trimmed and parsed before rounding. True converts to -1 and
  // the empty value to 0. Bad or empty text raises 13, whatever the comma, and a null raises 94.
  // Date values count days from 1899-12-30: 1900-01-01 is 2, and noon that day gives 2.5.
  const Caso casos[] = {
      {"CInt 2.5", Int, Variant(2.5), 2.0},
      {"CInt 3.5", Int, Variant(3.5), 4.0},
      {"CInt -2.5", Int, Variant(-2.5), -2.0},
      {"CInt -3.5", Int, Variant(-3.5), -4.0},
      {"CInt 2.51", Int, Variant(2.51), 3.0},
      {"CInt texto 0.5", Int, Variant("0.5"), 0.0},
      {"CInt texto 1.5 con blancos", Int, Variant("  1.5 "), 2.0},
      {"CInt texto 3.5", Int, Variant("3.5"), 4.0},
      {"CInt decimal 2.5", Int, Variant::decimal("2.5"), 2.0},
      {"CInt moneda 6.5", Int, Variant::moneda(65000), 6.0},
      {"CInt verdadero", Int, Variant(true), -1.0},
      {"CInt vacio", Int, Variant(), 0.0},
      {"CInt maximo", Int, Variant(32767.4), 32767.0},
      {"CInt 32767.5 desborda", Int, Variant(32767.5), err(6)},
      {"CInt -32768.5 al par", Int, Variant(-32768.5), -32768.0},
      {"CInt largo grande desborda", Int, Variant(int32_t{40000}), err(6)},
      {"CInt texto desborda", Int, Variant("40000"), err(6)},
      {"CInt texto no numerico", Int, Variant("12a"), err(13)},
      {"CInt texto vacio", Int, Variant(""), err(13)},
      {"CInt nulo", Int, Variant::nulo(), err(94)},
      {"CLng 2.5", Lng, Variant(2.5), 2.0},
      {"CLng -2.5", Lng, Variant(-2.5), -2.0},
      {"CLng texto", Lng, Variant("2147483647"), 2147483647.0},
      {"CLng desborda", Lng, Variant(2147483647.5), err(6)},
      {"CLng decimal 20 cifras desborda", Lng, Variant::decimal("12345678901234567890"), err(6)},
      {"CLng fecha", Lng, Variant(QDate(1900, 1, 1)), 2.0},
      {"CLng nulo", Lng, Variant::nulo(), err(94)},
      {"CLng coma decimal", Lng, Variant("1,5"), err(13)},
      {"CDbl texto", Dbl, Variant("-12.75"), -12.75},
      {"CDbl exponente", Dbl, Variant("1.5E3"), 1500.0},
      {"CDbl punto final", Dbl, Variant("5."), 5.0},
      {"CDbl punto inicial", Dbl, Variant(".25"), 0.25},
      {"CDbl signo mas", Dbl, Variant("+7"), 7.0},
      {"CDbl no redondea", Dbl, Variant(2.5), 2.5},
      {"CDbl decimal", Dbl, Variant::decimal("0.1"), 0.1},
      {"CDbl fecha y hora", Dbl, Variant(fh(1900, 1, 1, 12)), 2.5},
      {"CDbl verdadero", Dbl, Variant(true), -1.0},
      {"CDbl texto desborda", Dbl, Variant("1e999"), err(6)},
      {"CDbl texto no numerico", Dbl, Variant("abc"), err(13)},
      {"CDbl solo punto", Dbl, Variant("."), err(13)},
      {"CDbl cifras no latinas", Dbl, Variant(QString::fromUtf8("\u0661\u0662")), err(13)},
      {"CDbl nulo", Dbl, Variant::nulo(), err(94)},
  };
  for (const auto& c : casos) {
    // Every result goes through double, which holds all CInt and CLng values exactly.
    const auto r = resultado<double>([&]() -> double {
      switch (c.f) {
        case Int: return vb::CInt(c.valor);
        case Lng: return vb::CLng(c.valor);
        // Dbl leaves the switch so CDbl is called after it, and every enumerator is still handled.
        case Dbl: break;
      }
      return vb::CDbl(c.valor);
    });
    EXPECT_EQ(r, c.esperado) << c.nombre;
  }
}

TEST(Conversiones, DecimalesFueraDeRangoNoAgotanMemoria) {
  // A huge exponent must not expand into a huge text of zeros.
  EXPECT_EQ(resultado<QString>([] { return vb::normalizarDecimal("1e999999999"); }), TextoOError(6));
  EXPECT_EQ(resultado<QString>([] { return vb::normalizarDecimal("1e-999999999"); }), TextoOError(QString("0")));
  // The first integer is accepted digit for digit; the next one overflows with error 6.
  EXPECT_EQ(resultado<QString>([] { return vb::normalizarDecimal("79228162514264337593543950335"); }),
            TextoOError(QString("79228162514264337593543950335")));
  EXPECT_EQ(resultado<QString>([] { return vb::normalizarDecimal("79228162514264337593543950336"); }),
            TextoOError(6));
  // 28 significant digits are kept exactly; more are rounded, halves to even.
  EXPECT_EQ(vb::normalizarDecimal("0.1234567890123456789012345678"), "0.1234567890123456789012345678");
  // The 29th digit is a half, and the 28th digit, 8, is even, so the result stays at ...678. In
  // the next line the 28th digit is 9, so it rounds up to ...68. In the line after, rounding
  // carries through every 9 and gives 10.
  EXPECT_EQ(vb::normalizarDecimal("1.23456789012345678901234567850"), "1.234567890123456789012345678");
  EXPECT_EQ(vb::normalizarDecimal("1.23456789012345678901234567950"), "1.23456789012345678901234568");
  EXPECT_EQ(vb::normalizarDecimal("9.99999999999999999999999999999"), "10");
}

TEST(Conversiones, LeeComoNumero) {
  struct Caso {
    Variant valor;
    bool esperado;
  };
  // Text needs at least one digit. It may have surrounding blanks, a leading sign, a point at
  // either end and an exponent with digits. A blank after the sign, a comma, an inner minus and an
  // exponent with no digits are refused. Among non-text values, the empty value, booleans and
  // numbers count as numeric; null and dates do not.
  const Caso casos[] = {
      {Variant("12"), true},       {Variant(" -1.5 "), true},  {Variant("+.5"), true},
      {Variant("1e5"), true},      {Variant("2.5E-3"), true},  {Variant("5."), true},
      {Variant(""), false},        {Variant(" "), false},      {Variant("."), false},
      {Variant("1,5"), false},     {Variant("1-2"), false},    {Variant("abc"), false},
      {Variant("1e"), false},      {Variant("- 1"), false},    {Variant(QString::fromUtf8("\u0661")), false},
      {Variant(), true},           {Variant::nulo(), false},   {Variant(true), true},
      {Variant(3.5), true},        {Variant::decimal("1"), true}, {Variant(QDate(2026, 1, 1)), false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(vb::IsNumeric(c.valor), c.esperado) << (c.valor.esTexto() ? c.valor.texto().toStdString() : "no texto");
}

TEST(Conversiones, LeeComoFecha) {
  struct Caso {
    QString texto;
    std::optional<QDateTime> esperado;
  };
  // Accepted forms are day/month/year with a four-digit year, or year first with '-' or '/' used
  // as both separators. A time of HH:mm with optional seconds may follow after a blank or a 'T'. A
  // time alone is placed on 1899-12-30. Impossible calendar days, such as 31/02 or 29/02 in a year
  // that is not a leap year, are refused, as are hour 24, minute 60, mixed separators,
  // day-month-year with '-' and two-digit years.
  const Caso casos[] = {
      {"07/12/2026", fh(2026, 12, 7)},
      {"7/3/2026", fh(2026, 3, 7)},
      {"2026-12-07", fh(2026, 12, 7)},
      {"2026/12/07", fh(2026, 12, 7)},
      {"2026-3-7", fh(2026, 3, 7)},
      {"07/12/2026 10:30", fh(2026, 12, 7, 10, 30)},
      {"07/12/2026 10:30:15", fh(2026, 12, 7, 10, 30, 15)},
      {"2026-12-07T23:59:59", fh(2026, 12, 7, 23, 59, 59)},
      {" 2026/12/07 08:00 ", fh(2026, 12, 7, 8)},
      {"10:30", fh(1899, 12, 30, 10, 30)},
      {"29/02/2024", fh(2024, 2, 29)},
      {"31/02/2026", std::nullopt},
      {"29/02/2026", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"00/01/2026", std::nullopt},
      {"07/12/2026 24:00", std::nullopt},
      {"07/12/2026 10:60", std::nullopt},
      {"2026-12/07", std::nullopt},
      {"07-12-2026", std::nullopt},
      {"07/12/26", std::nullopt},
      {"", std::nullopt},
      {"hoy", std::nullopt},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(vb::leerFecha(c.texto), c.esperado) << c.texto.toStdString();
    // For text, IsDate is true exactly when leerFecha parses it.
    EXPECT_EQ(vb::IsDate(Variant(c.texto)), c.esperado.has_value()) << c.texto.toStdString();
  }
  EXPECT_TRUE(vb::IsDate(Variant(QDate(2026, 1, 1))));
  // A number is never a date here, even if it could be read as a day count.
  EXPECT_FALSE(vb::IsDate(Variant(45000.0)));
  EXPECT_FALSE(vb::IsDate(Variant::nulo()));
  using FechaOError = std::variant<QDateTime, int>;
  EXPECT_EQ(vb::CDate(Variant("31/12/2026")), fh(2026, 12, 31));
  // CDate raises error 13 on text that leerFecha refuses.
  EXPECT_EQ(resultado<QDateTime>([] { return vb::CDate(Variant("31/02/2026")); }), FechaOError(13));
}

TEST(Conversiones, Windows1252) {
  struct Caso {
    QString texto;
    QByteArray bytes;
  };
  const Caso casos[] = {
      {QString::fromUtf8("é"), QByteArray("\xE9")},
      {QString::fromUtf8("€"), QByteArray("\x80")},
      {QString::fromUtf8("ñÑ"), QByteArray("\xF1\xD1")},
      {QString::fromUtf8("Œ…"), QByteArray("\x8C\x85")},
      {QString::fromUtf8("José Ñandú 5€"), QByteArray("Jos\xE9 \xD1\x61nd\xFA 5\x80")},
      {QString(QChar(0x81)), QByteArray("\x81")},
  };
  // Each text and its bytes must convert both ways, so the two functions act as inverses on these
  // cases.
  for (const auto& c : casos) {
    EXPECT_EQ(vb::aWindows1252(c.texto), c.bytes) << c.texto.toStdString();
    EXPECT_EQ(vb::desdeWindows1252(c.bytes), c.texto) << c.texto.toStdString();
  }
  // Outside the code page: "?" on the wire.
  EXPECT_EQ(vb::aWindows1252(QString::fromUtf8("a☃b")), QByteArray("a?b"));
  // Every byte survives the round trip.
  QByteArray todos;
  // Decoding any byte and encoding it again must give the same byte back.
  for (int i = 0; i < 256; ++i) todos.append(static_cast<char>(i));
  EXPECT_EQ(vb::aWindows1252(vb::desdeWindows1252(todos)), todos);

  struct Codigo {
    QChar c;
    int codigo;
  };
  // codigoAnsi gives a character's byte in the code page. A character with no byte there, U+0080
  // included, gives 63, the code of '?'.
  const Codigo codigos[] = {{QChar('A'), 65},       {QChar(0xE9), 0xE9}, {QChar(0x20AC), 0x80}, {QChar(0x2122), 0x99},
                            {QChar(0x0178), 0x9F},  {QChar(0x263A), 63}, {QChar(0x80), 63},     {QChar(0), 0}};
  for (const auto& c : codigos) EXPECT_EQ(vb::codigoAnsi(c.c), c.codigo) << int(c.c.unicode());
}

TEST(Conversiones, RecortesYSubtextos) {
  // Only spaces are trimmed; tabs stay.
  EXPECT_EQ(vb::Trim("  a b  "), "a b");
  EXPECT_EQ(vb::Trim("\ta\t"), "\ta\t");
  // Mid counts from 1. A start past the end gives empty text, start 0 raises error 5, and Left and
  // Right stop at the text's length.
  EXPECT_EQ(vb::Mid("Sincronizador", 1, 5), "Sincr");
  EXPECT_EQ(vb::Mid("abc", 2), "bc");
  EXPECT_EQ(vb::Mid("abc", 10), "");
  EXPECT_EQ(vb::Left("abc", 10), "abc");
  EXPECT_EQ(vb::Right("abc", 2), "bc");
  EXPECT_EQ(resultado<QString>([] { return vb::Mid("abc", 0); }), TextoOError(5));
}

}  // namespace
