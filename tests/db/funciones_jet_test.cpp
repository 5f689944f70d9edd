// CINT, CLNG, CDBL, ISNUMERIC, IIF and UCASE as the statements call them, over the values a
// point-of-sale column may hold: texts with blanks, signs, exponents, halves, currency and
// date texts, integers and reals as stored, and Null. Each result is the expected value or the
// number of the error the call raises.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRandomGenerator>
#include <cmath>
#include <variant>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/funciones_sql.h"

namespace {

// A value bound as SQLite stores it.
using Entrada = std::variant<std::monostate, const char*, sqlite3_int64, double>;

// The expected outcome: a number, a text, Null, or an error number.
struct Salida {
  // Only the field that matches tipo carries the result: numero for Numero, texto for Texto, error
  // for Error. comparar reads nothing else, so the other fields keep their defaults.
  enum { Numero, Texto, Nulo, Error } tipo;
  double numero = 0;
  QString texto;
  int error = 0;
};
// Each maker fills just the field its kind reads, so a case table can state an outcome as num(12)
// or err(kTipos).
Salida num(double d) { return {Salida::Numero, d, {}, 0}; }
Salida txt(const char* s) { return {Salida::Texto, 0, QString::fromUtf8(s), 0}; }
Salida nulo() { return {Salida::Nulo, 0, {}, 0}; }
Salida err(int e) { return {Salida::Error, 0, {}, e}; }

// These are the error numbers the table expects: kTipos for texts that do not read as numbers,
// such as "abc"; kNulo for a Null argument; kDesborde for values outside the target range or a
// double's range, such as "1e400".
constexpr int kTipos = 13;
constexpr int kNulo = 94;
constexpr int kDesborde = 6;

class FuncionesJet : public ::testing::Test {
 protected:
  // A fresh in-memory database per test. ASSERT stops the test when opening it or registering the
  // functions fails, since every call would then fail too.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(db::registrarFuncionesJet(db_), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db_); }

  // Runs SELECT with the expression, binding the argument to ?1, and turns the first column of the
  // first row into a Salida. std::monostate binds nothing, and SQLite treats an unbound parameter
  // as NULL, so it stands for a Null column.
  Salida llamar(const char* expresion, const Entrada& e) {
    const QByteArray sql = QByteArray("SELECT ") + expresion;
    sqlite3_stmt* s = nullptr;
    // This is EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value. SQLite's message is printed with the failure.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    if (auto t = std::get_if<const char*>(&e)) sqlite3_bind_text(s, 1, *t, -1, SQLITE_TRANSIENT);
    else if (auto i = std::get_if<sqlite3_int64>(&e)) sqlite3_bind_int64(s, 1, *i);
    else if (auto d = std::get_if<double>(&e)) sqlite3_bind_double(s, 1, *d);
    Salida r = nulo();
    if (sqlite3_step(s) == SQLITE_ROW) {
      switch (sqlite3_column_type(s, 0)) {
        case SQLITE_NULL: r = nulo(); break;
        case SQLITE_TEXT: r = txt(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); break;
        // Integers and reals both come back as double, so CINT's 12 is compared as 12.0 and the
        // tables need no integer kind.
        default: r = num(sqlite3_column_double(s, 0));
      }
    } else {
      // Errors of our functions read "[[number]] description".
      const QString m = QString::fromUtf8(sqlite3_errmsg(db_));
      // A failed step is read as a raised error. For "[[6]] text", indexOf gives 3, mid(2, 1)
      // gives "6", and the number is 6. A message without the prefix yields -1, which no case
      // expects.
      r = err(m.startsWith(QLatin1String("[[")) ? m.mid(2, m.indexOf(QLatin1String("]]")) - 2).toInt() : -1);
    }
    // The statement is finalized after an error too, because sqlite3_close in TearDown fails while
    // statements remain unfinalized.
    sqlite3_finalize(s);
    return r;
  }

  sqlite3* db_ = nullptr;
};

// Labels a case in failure messages. std::to_string prints reals with six decimals, so 2.5 appears
// as "real 2.500000".
std::string describir(const Entrada& e) {
  if (auto t = std::get_if<const char*>(&e)) return std::string("texto \"") + *t + "\"";
  if (auto i = std::get_if<sqlite3_int64>(&e)) return "entero " + std::to_string(*i);
  if (auto d = std::get_if<double>(&e)) return "real " + std::to_string(*d);
  return "Null";
}

// ASSERT here returns only from comparar, so a wrong kind records the failure and the loop goes
// on. Numbers are compared with exact equality, which is why the table writes
// 1.2345678901234568e29 in full.
void comparar(const Salida& obtenida, const Salida& esperada, const std::string& caso) {
  ASSERT_EQ(obtenida.tipo, esperada.tipo) << caso << " (error " << obtenida.error << ")";
  if (esperada.tipo == Salida::Numero) {
    EXPECT_EQ(obtenida.numero, esperada.numero) << caso;
  } else if (esperada.tipo == Salida::Texto) {
    EXPECT_EQ(obtenida.texto, esperada.texto) << caso;
  } else if (esperada.tipo == Salida::Error) {
    EXPECT_EQ(obtenida.error, esperada.error) << caso;
  }
}

// One input with its expected CINT, CDBL and ISNUMERIC results. For ISNUMERIC, -1 is true and 0 is
// false.
struct Caso {
  Entrada valor;
  Salida cint, cdbl, isnumeric;
};

TEST_F(FuncionesJet, ConversionesNumericas) {
  // Halves round to even: 0.5 to 0, 1.5 and 2.5 to 2, 3.5 to 4, -2.5 to -2. So "32767.5" becomes
  // 32768 and overflows, "-32768.5" becomes -32768 and fits, and "-32768.6" becomes -32769 and
  // overflows. Only the ordinary space is trimmed: a tab, a newline or a non-breaking space makes
  // the text non-numeric.
  const Caso casos[] = {
      {"", err(kTipos), err(kTipos), num(0)},
      {" ", err(kTipos), err(kTipos), num(0)},
      {"  12  ", num(12), num(12), num(-1)},
      {"12", num(12), num(12), num(-1)},
      {"+5", num(5), num(5), num(-1)},
      {"-5", num(-5), num(-5), num(-1)},
      {"- 5", err(kTipos), err(kTipos), num(0)},
      {"+-5", err(kTipos), err(kTipos), num(0)},
      {"1e3", num(1000), num(1000), num(-1)},
      {"1E+3", num(1000), num(1000), num(-1)},
      {"1e-3", num(0), num(0.001), num(-1)},
      {"2.5e1", num(25), num(25), num(-1)},
      {"1e", err(kTipos), err(kTipos), num(0)},
      {"e5", err(kTipos), err(kTipos), num(0)},
      {"0.5", num(0), num(0.5), num(-1)},
      {"1.5", num(2), num(1.5), num(-1)},
      {"2.5", num(2), num(2.5), num(-1)},
      {"-2.5", num(-2), num(-2.5), num(-1)},
      {"3.5", num(4), num(3.5), num(-1)},
      {"1.", num(1), num(1), num(-1)},
      {".5", num(0), num(0.5), num(-1)},
      {".", err(kTipos), err(kTipos), num(0)},
      {"0001234", num(1234), num(1234), num(-1)},
      {"-0", num(0), num(0), num(-1)},
      {"32767", num(32767), num(32767), num(-1)},
      {"32767.5", err(kDesborde), num(32767.5), num(-1)},
      {"-32768.5", num(-32768), num(-32768.5), num(-1)},
      {"-32768.6", err(kDesborde), num(-32768.6), num(-1)},
      {"0.1", num(0), num(0.1), num(-1)},
      {"123456789012345678901234567890", err(kDesborde), num(1.2345678901234568e29), num(-1)},
      {"1e400", err(kDesborde), err(kDesborde), num(-1)},
      {"1e-400", err(kDesborde), err(kDesborde), num(-1)},
      {"4.9e-324", num(0), num(4.9406564584124654e-324), num(-1)},
      {"$1,000", err(kTipos), err(kTipos), num(0)},
      {"1,5", err(kTipos), err(kTipos), num(0)},
      {"1.000,50", err(kTipos), err(kTipos), num(0)},
      {"07/12/2026", err(kTipos), err(kTipos), num(0)},
      {"2026-12-07", err(kTipos), err(kTipos), num(0)},
      {"12:30", err(kTipos), err(kTipos), num(0)},
      {"abc", err(kTipos), err(kTipos), num(0)},
      {"12abc", err(kTipos), err(kTipos), num(0)},
      {"0x10", err(kTipos), err(kTipos), num(0)},
      {"\t12", err(kTipos), err(kTipos), num(0)},
      {"12\n", err(kTipos), err(kTipos), num(0)},
      {"\xd9\xa1\xd9\xa2", err(kTipos), err(kTipos), num(0)},  // Arabic-Indic digits
      {"\xef\xbc\x91", err(kTipos), err(kTipos), num(0)},      // a full-width 1
      {"1\xc2\xa0", err(kTipos), err(kTipos), num(0)},         // a non-breaking space
      {"True", err(kTipos), err(kTipos), num(0)},
      {std::monostate{}, err(kNulo), err(kNulo), num(0)},
      {sqlite3_int64{7}, num(7), num(7), num(-1)},
      {sqlite3_int64{-32768}, num(-32768), num(-32768), num(-1)},
      {sqlite3_int64{40000}, err(kDesborde), num(40000), num(-1)},
      {sqlite3_int64{5000000000}, err(kDesborde), num(5000000000.0), num(-1)},
      {2.5, num(2), num(2.5), num(-1)},
      {3.5, num(4), num(3.5), num(-1)},
      {-0.5, num(0), num(-0.5), num(-1)},
      {1e10, err(kDesborde), num(1e10), num(-1)},
  };
  // Each input goes through CINT, CDBL, ISNUMERIC, IIF and CLNG, with a freshly prepared statement
  // for every call.
  for (const Caso& c : casos) {
    const std::string caso = describir(c.valor);
    comparar(llamar("CINT(?1)", c.valor), c.cint, "CINT de " + caso);
    comparar(llamar("CDBL(?1)", c.valor), c.cdbl, "CDBL de " + caso);
    comparar(llamar("ISNUMERIC(?1)", c.valor), c.isnumeric, "ISNUMERIC de " + caso);
    // The IIF expectation is derived from ISNUMERIC's: any nonzero result, such as -1, must select
    // "si".
    comparar(llamar("IIF(ISNUMERIC(?1), 'si', 'no')", c.valor), txt(c.isnumeric.numero != 0 ? "si" : "no"), "IIF de " + caso);
    // CLNG shares the conversion; only its range differs.
    const Salida clng = llamar("CLNG(?1)", c.valor);
    // When CINT fails, CLNG is left unchecked, since 40000 overflows CINT yet fits CLNG. When CINT
    // gives a number, CLNG must give the same one.
    if (c.cint.tipo == Salida::Numero) comparar(clng, c.cint, "CLNG de " + caso);
  }
  // 40000.5 rounds to even, giving 40000, which is beyond CINT's range and inside CLNG's.
  // 2147483648 is one past 2147483647, the value the last line accepts.
  comparar(llamar("CLNG(?1)", Entrada{"40000.5"}), num(40000), "CLNG de 40000.5");
  comparar(llamar("CLNG(?1)", Entrada{"2147483648"}), err(kDesborde), "CLNG de 2147483648");
  comparar(llamar("CLNG(?1)", Entrada{sqlite3_int64{2147483647}}), num(2147483647), "CLNG del mayor entero");
}

TEST_F(FuncionesJet, Mayusculas) {
  const std::pair<Entrada, Salida> casos[] = {
      {"abc", txt("ABC")},
      {"MiXeD 1 _x", txt("MIXED 1 _X")},
      {"", txt("")},
      {"josé ñandú", txt("JOSÉ ÑANDÚ")},
      {sqlite3_int64{12}, txt("12")},
      {2.5, txt("2.5")},
      {std::monostate{}, nulo()},
  };
  for (const auto& [valor, esperada] : casos) comparar(llamar("UCASE(?1)", valor), esperada, "UCASE de " + describir(valor));
  comparar(llamar("LCASE(?1)", Entrada{"ÁbC d"}), txt("ábc d"), "LCASE");
  comparar(llamar("LCASE(?1)", Entrada{"AbC"}), txt("abc"), "LCASE");
}

// The conversion without intermediate texts reads every number exactly as Qt's reading of
// the same text does, which is what it replaced.
TEST(LecturaNumero, IgualQueLaDeQt) {
  // The fixed seed repeats the same 20000 texts on every run, so a failing text can be retried.
  QRandomGenerator azar(20261213);
  // Builds n random decimal digits. When n is 0 it gives an empty string, which after the point
  // makes texts such as "12.".
  auto cifras = [&](int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + azar.bounded(10));
    return s;
  };
  // Texts take the form [-]digits[.digits][e exp]. A minus appears one time in four, there are 1
  // to 19 integer digits, a fraction appears half the time with 0 to 19 digits, and a third of the
  // time there is an exponent from -330 to 329. That exponent range reaches past both ends of the
  // double range.
  for (int i = 0; i < 20000; ++i) {
    QString s = azar.bounded(4) == 0 ? QStringLiteral("-") : QString();
    s += cifras(azar.bounded(1, 20));
    if (azar.bounded(2)) s += QLatin1Char('.') + cifras(azar.bounded(0, 20));
    if (azar.bounded(3) == 0) s += QStringLiteral("e%1").arg(azar.bounded(-330, 330));
    bool ok = false;
    const double qt = s.toDouble(&ok);
    double propio = 0;
    const vb::LecturaNumero r = vb::leerNumero(s, propio);
    // Every text built here is a well-formed number, so each failure of Qt's reading must be
    // reported as FueraDeRango.
    ASSERT_EQ(r, ok ? vb::LecturaNumero::Numero : vb::LecturaNumero::FueraDeRango) << s.toStdString();
    if (ok) {
      // The sign bit is checked separately because -0.0 == 0.0 holds, so a negative zero would
      // otherwise pass as zero.
      ASSERT_EQ(std::signbit(propio), std::signbit(qt)) << s.toStdString();
      ASSERT_EQ(propio, qt) << s.toStdString();
    }
    // The pointer-and-length UTF-8 form must give the same outcome and value as the QString form
    // for the same text.
    const QByteArray u = s.toUtf8();
    double desdeUtf8 = 0;
    ASSERT_EQ(vb::leerNumero(u.constData(), u.size(), desdeUtf8), r) << s.toStdString();
    if (ok) {
      ASSERT_EQ(desdeUtf8, qt) << s.toStdString();
    }
  }
}

}  // namespace
