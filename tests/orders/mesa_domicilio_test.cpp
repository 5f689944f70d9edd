// The next delivery table against the plain statement that reads every sales row: both must
// give the same table, or fail with the same error, whatever the point-of-sale program left in
// IDMESA (blanks, signs, decimals and halves, exponents, texts, overflowing numbers, Null);
// and the statement actually used must reach the rows through an index, not a full scan.
#include <sqlite3.h>

#include <QRegularExpression>
#include <optional>

#include "core/errores.h"
#include "db/conexion.h"
#include "db/funciones_sql.h"
#include "entorno_pedidos.h"
#include "orders/cuentas_mesa.h"

namespace {

const QString kSentenciaCompleta = QStringLiteral(
    "Select max(cint(IIF(ISNUMERIC(IDMESA),IDMESA,0))) as mesa from Comandas where Concepto = 'Ventas' "
    "AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) > 2000 AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) < 3000 ");

// A table number or the number of the error raised.
struct Resultado {
  std::optional<int> mesa;
  int error = 0;
  bool operator==(const Resultado& o) const { return mesa == o.mesa && error == o.error; }
};

std::ostream& operator<<(std::ostream& os, const Resultado& r) {
  if (r.mesa) return os << "mesa " << *r.mesa;
  return os << "error " << r.error;
}

class MesaDomicilio : public EntornoPedidos {
 protected:
  // Written as the point-of-sale program writes: no conversion, no length limit.
  void venta(const Variant& mesa, const Variant& concepto = Variant("Ventas")) {
    auto valor = [](const Variant& v) { return v.esNulo() ? db::ValorSql::nulo() : db::ValorSql::texto(v.texto()); };
    dao().conexion().ejecutarNativo(
        "INSERT INTO COMANDAS (idmesa, concepto, estado, nombreproducto) VALUES (?, ?, 'Cerrada', 'x')",
        {valor(mesa), valor(concepto)});
  }

  Resultado esperado() {
    try {
      auto rs = dao().Query(kSentenciaCompleta);
      Variant v;
      if (!DAO_Conexion::RsVacio(rs)) v = rs->value("mesa");
      const int16_t mayor = (!v.esNulo() && !v.esVacio() && vb::IsNumeric(v)) ? vb::CInt(v) : int16_t(2001);
      return {mayor + 1, 0};
    } catch (const ErrorVB& e) {
      return {std::nullopt, e.numero()};
    }
  }
  Resultado obtenido() {
    try {
      return {servicios().cuentas().getMesaDomicilio(999999), 0};  // a customer without a pending account
    } catch (const ErrorVB& e) {
      return {std::nullopt, e.numero()};
    }
  }
};

// Texts SQLite and the program read differently, rounding at the edges of the range and of
// 16 bits, and conversions that fail.
const char* const kMesas[] = {
    "2005", " 2005", "2005 ", "  2500  ", "+2005", "-2005", "2005.0", "2005.", ".2005e4", "02005", "0002999",
    "2005.5", "2006.5", "2000.5", "2000.51", "2999.5", "2999.49", "2001", "2999", "3000", "2000", "1999.9",
    "2.5e3", "2.5E+3", "25e2", "2500000e-3", "250000E-2", "2.5e-1", "1e-400", "1e400", "-1e400", "1E5",
    "40000", "-40000", "32767", "32767.5", "32768", "-32768.5", "-32768.6", "abc", "", "2005abc", "0x7D5",
    "2,005", "2005e", "e3", "\t2500", "2500\t", "\xef\xbc\x92\xef\xbc\x95\xef\xbc\x90\xef\xbc\x90", "- 2500",
    "0000000000000000000002500", "0.0000000000000000000000001e+28", "15", "2e3", "3e3", "2999.4999999999999999999",
    "2000.5000000000000000001"};

TEST_F(MesaDomicilio, IgualALaSentenciaQueLeeTodasLasVentas) {
  const QString largo = QString(400, QLatin1Char('9'));
  const QString diminuto = QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1");
  std::vector<Variant> mesas;
  for (const char* m : kMesas) mesas.emplace_back(QString::fromUtf8(m));
  mesas.emplace_back(largo);
  mesas.emplace_back(diminuto);
  mesas.push_back(Variant::nulo());
  const Variant conceptos[] = {Variant("Ventas"), Variant("VENTAS"), Variant("ventas "), Variant::nulo()};
  int errores = 0;
  for (const Variant& concepto : conceptos) {
    for (const Variant& mesa : mesas) {
      for (const char* otra : {"", "2998"}) {
        // Each case is rolled back: nothing reaches the disk.
        Transaccion caso(dao());
        venta(Variant("12"));
        if (*otra) venta(Variant(otra));
        venta(mesa, concepto);
        const Resultado e = esperado();
        if (!e.mesa) ++errores;
        EXPECT_EQ(obtenido(), e) << "IDMESA \"" << (mesa.esNulo() ? QString("Null") : mesa.texto()).toStdString()
                                 << "\", concepto " << (concepto.esNulo() ? QString("Null") : concepto.texto()).toStdString()
                                 << ", con " << otra;
      }
    }
  }
  EXPECT_GT(errores, 0);  // the table reaches the statement's failures too
}

TEST_F(MesaDomicilio, TodasLasMesasJuntas) {
  QStringList juntas;
  for (const char* m : kMesas) {
    const QString t = QString::fromUtf8(m);
    // Those that make the statement fail are tried one by one above.
    Transaccion caso(dao());
    venta(Variant(t));
    if (esperado().mesa) juntas.push_back(t);
  }
  for (const QString& m : juntas) venta(Variant(m));
  EXPECT_EQ(obtenido(), esperado());
  EXPECT_EQ(obtenido().mesa, 3000);  // "2999.49" is the largest that rounds into the range
}

TEST_F(MesaDomicilio, LlegaALasFilasPorUnIndice) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(base_->ruta().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(db::registrarFuncionesJet(db), SQLITE_OK);
  const QByteArray sql = ("EXPLAIN QUERY PLAN " + CuentasMesa::sentenciaMayorMesaDomicilio()).toUtf8();
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  QStringList plan;
  while (sqlite3_step(s) == SQLITE_ROW) plan << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  const QString texto = plan.join(QLatin1Char('\n'));
  EXPECT_FALSE(texto.contains(QRegularExpression(QStringLiteral("SCAN (TABLE )?COMANDAS\\b(?! USING)")))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QLatin1String("COMANDAS_MESA_NUMERICA"))) << texto.toStdString();
}

}  // namespace
