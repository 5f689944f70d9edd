// The Jet dialect: translations of the constructs the point-of-sale statements use, the
// Access functions, case-insensitive comparison, conversions on write, and index use.
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/errores.h"
#include "db/conexion.h"
#include "db/dialecto_jet.h"
#include "support/base_prueba.h"

namespace {

// Translates with an empty schema lookup, so no column types are known. Only the SQL text is kept.
QString traducir(const QString& sql) { return db::traducirJet(sql, {}).sql; }

// TOP n becomes LIMIT n at the end. Bracket and backtick names become double-quoted. "?" becomes
// ?1, ?2 in order, and named parameters share a number regardless of letter case. TRUE/FALSE
// become -1/0. Double-quoted strings become single-quoted, and "&" becomes "||" with non-literal
// operands wrapped in jet_amp. Access functions get jet_ names, and a trailing ";" is dropped.
TEST(DialectoJet, TraduccionesSinEsquema) {
  const struct {
    const char* jet;
    const char* sqlite;
  } casos[] = {
      {"SELECT TOP 1 * FROM T ORDER BY id DESC", "SELECT * FROM T ORDER BY id DESC LIMIT 1"},
      {"SELECT TOP 1 MAX(IDMESA) AS [idMesa] FROM COMANDAS", "SELECT MAX(IDMESA) AS \"idMesa\" FROM COMANDAS LIMIT 1"},
      {"UPDATE insumos SET `Nombre` = ? WHERE Codigo = ?", "UPDATE insumos SET \"Nombre\" = ?1 WHERE Codigo = ?2"},
      {"SELECT * FROM T WHERE a = TRUE AND b = False", "SELECT * FROM T WHERE a = -1 AND b = 0"},
      {"SELECT * FROM T WHERE f = #2026/12/07#", "SELECT * FROM T WHERE f = '2026-12-07' COLLATE NOCASE"},
      {"SELECT * FROM T WHERE f = #12/07/2026 10:30#", "SELECT * FROM T WHERE f = '2026-12-07 10:30:00' COLLATE NOCASE"},
      {"SELECT 'a' & x & \"b\" FROM T", "SELECT 'a' || jet_amp(x) || 'b' FROM T"},
      {"SELECT LEFT(a,5), Right(b, 2), Trim(c), Format(d, 'dd/mm/yyyy') FROM T",
       "SELECT jet_left(a, 5), jet_right(b, 2), jet_trim(c), jet_format(d, 'dd/mm/yyyy') FROM T"},
      {"SELECT * FROM A LEFT JOIN B ON A.x = B.x", "SELECT * FROM A LEFT JOIN B ON A.x = B.x"},
      {"SELECT * FROM T WHERE n = :nombre OR m = :NOMBRE OR k = ?", "SELECT * FROM T WHERE n = ?1 OR m = ?1 OR k = ?2"},
      {"SELECT * FROM T WHERE a = 'it''s';",
       "SELECT * FROM T WHERE (replace(replace(replace(replace(replace(replace(hex(upper(rtrim(a))), 'C5B8', 'C39F'), 'C3A', 'C38'), 'C3B', 'C39'), 'C5A1', 'C5A0'), 'C593', 'C592'), 'C5BE', 'C5BD') = replace(replace(replace(replace(replace(replace(hex(upper(rtrim('it''s'))), 'C5B8', 'C39F'), 'C3A', 'C38'), 'C3B', 'C39'), 'C5A1', 'C5A0'), 'C593', 'C592'), 'C5BE', 'C5BD') AND jet_plegar(a) = jet_plegar('it''s'))"},
      {"SELECT top 100 * FROM C WHERE s <> 4 ORDER BY ID UNION SELECT top 1  * FROM C WHERE s = 4 ",
       "SELECT * FROM (SELECT * FROM C WHERE s <> 4 ORDER BY ID LIMIT 100) UNION SELECT * FROM (SELECT * FROM C WHERE s = 4 LIMIT 1)"},
      {"SELECT x FROM A UNION ALL SELECT x FROM B", "SELECT x FROM A UNION ALL SELECT x FROM B"},
      {"SELECT * FROM T WHERE id = (SELECT TOP 1 id FROM U ORDER BY id)",
       "SELECT * FROM T WHERE id = (SELECT id FROM U ORDER BY id LIMIT 1)"},
      {"UPDATE INSUMOS AS I INNER JOIN AUX AS A ON CSTR(A.CODIGO) = I.CODIGO SET I.UINVF = A.U_FECHA, I.UINVC = A.SALDO",
       "UPDATE INSUMOS AS I SET UINVF = A.U_FECHA, UINVC = A.SALDO FROM AUX AS A WHERE ((replace(replace(replace(replace(replace(replace(hex(upper(rtrim(CSTR(A.CODIGO)))), 'C5B8', 'C39F'), 'C3A', 'C38'), 'C3B', 'C39'), 'C5A1', 'C5A0'), 'C593', 'C592'), 'C5BE', 'C5BD') = replace(replace(replace(replace(replace(replace(hex(upper(rtrim(I.CODIGO))), 'C5B8', 'C39F'), 'C3A', 'C38'), 'C3B', 'C39'), 'C5A1', 'C5A0'), 'C593', 'C592'), 'C5BE', 'C5BD') AND "
       "jet_plegar(CSTR(A.CODIGO)) = jet_plegar(I.CODIGO)))"},
      {"UPDATE T AS I INNER JOIN A ON A.k = I.k SET I.v = A.v WHERE I.z = 1",
       "UPDATE T AS I SET v = A.v FROM A WHERE (A.k = I.k) AND (I.z = 1)"},
      {"CREATE TABLE AUX (CODIGO NUMERIC, NOMBRE TEXT, SALDO NUMERIC, U_FECHA TEXT)",
       "CREATE TABLE AUX(CODIGO NUMERIC, NOMBRE TEXT, SALDO NUMERIC, U_FECHA TEXT)"},
  };
  for (const auto& c : casos) EXPECT_EQ(traducir(c.jet), QString::fromUtf8(c.sqlite)) << c.jet;
}

// An unclosed quote or bracket, an empty date and an impossible date (month 31) must throw
// ErrorVB.
TEST(DialectoJet, TextoIlegibleEsErrorDeSintaxis) {
  for (const char* malo : {"SELECT 'sin cerrar", "SELECT * FROM T WHERE f = ##", "SELECT * FROM T WHERE f = #31/31/2026#", "SELECT [x"})
    EXPECT_THROW(traducir(malo), ErrorVB) << malo;
}

// With a schema, each placeholder gets a target: the type class and length of the column it meets,
// and whether it is written or only compared.
TEST(DialectoJet, DestinosDeLosMarcadores) {
  prueba::BasePrueba base;
  auto& con = base.dao().conexion();
  auto esquema = [&](const QString& t) { return con.tabla(t); };
  auto s = db::traducirJet("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Enviado) VALUES (?, ?, ?, ?)", esquema);
  ASSERT_EQ(s.destinos.size(), 4u);
  EXPECT_EQ(s.destinos[0].clase, db::ClaseTipo::Entero);
  EXPECT_EQ(s.destinos[1].clase, db::ClaseTipo::Largo);
  EXPECT_EQ(s.destinos[2].longitud, 50);
  EXPECT_EQ(s.destinos[3].clase, db::ClaseTipo::Booleano);
  EXPECT_TRUE(s.destinos[3].escritura);
  s = db::traducirJet("UPDATE COMANDAS SET fecha = ?, valor = ? WHERE IDCOMANDA = ? AND detalle LIKE ?", esquema);
  EXPECT_EQ(s.destinos[0].clase, db::ClaseTipo::Fecha);
  EXPECT_TRUE(s.destinos[0].escritura);
  EXPECT_EQ(s.destinos[2].clase, db::ClaseTipo::Largo);
  EXPECT_FALSE(s.destinos[2].escritura);
  // A LIKE operand is not matched to any column, so its type stays unknown.
  EXPECT_FALSE(s.destinos[3].conocido);
  // The alias is resolved without regard to case: lower-case "i" finds INSUMOS, and the column
  // name comes back as the schema spells it.
  s = db::traducirJet("SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?", esquema);
  EXPECT_EQ(s.destinos[0].columna, "Nombre");
  EXPECT_EQ(s.tablaBase, "INSUMOS");
}

class Sql : public ::testing::Test {
 protected:
  DAO_Conexion& dao() { return base_.dao(); }
  // Runs a query and returns the first field of its first row.
  Variant uno(const QString& sql) { return dao().Query(sql)->fieldValue(0); }
  prueba::BasePrueba base_;
};

// True results come back as -1 and false as 0. CINT rounds halves to the even neighbour: 2.5 gives
// 2 and 3.5 gives 4. LEN counts characters, so 'ñandú' is 5. VAL reads the leading number of
// '12abc' as 12.
TEST_F(Sql, FuncionesDeAccess) {
  const struct {
    const char* expr;
    Variant esperado;
  } casos[] = {
      {"UCASE('josé ñandú')", Variant("JOSÉ ÑANDÚ")},
      {"LCASE('JOSÉ ÑANDÚ')", Variant("josé ñandú")},
      {"ISNUMERIC('12.5')", Variant(int32_t{-1})},
      {"ISNUMERIC('12a')", Variant(int32_t{0})},
      {"ISNUMERIC(NULL)", Variant(int32_t{0})},
      {"ISNUMERIC(7)", Variant(int32_t{-1})},
      {"CSTR(5)", Variant("5")},
      {"CSTR(2.5)", Variant("2.5")},
      {"CINT('2.5')", Variant(int32_t{2})},
      {"CINT(3.5)", Variant(int32_t{4})},
      {"CINT('2005')", Variant(int32_t{2005})},
      {"CLNG('70000')", Variant(int32_t{70000})},
      {"CDBL('1234.5')", Variant(1234.5)},
      {"IIF(ISNUMERIC('x'), 1, 0)", Variant(int32_t{0})},
      {"IIF(ISNUMERIC('9'), 1, 0)", Variant(int32_t{1})},
      {"FORMAT('2026-12-07', 'dd/mm/yyyy')", Variant("07/12/2026")},
      {"FORMAT('2026-12-07 09:05:03', 'yyyy-mm-dd hh:mm:ss')", Variant("2026-12-07 09:05:03")},
      {"FORMAT(3.14159, '0.00')", Variant("3.14")},
      {"LEFT('0500112', 5)", Variant("05001")},
      {"RIGHT('abcdef', 2)", Variant("ef")},
      {"MID('abcdef', 2, 3)", Variant("bcd")},
      {"MID('abcdef', 4)", Variant("def")},
      {"LEN('ñandú')", Variant(int32_t{5})},
      {"TRIM('  a b  ')", Variant("a b")},
      {"NZ(NULL, 'x')", Variant("x")},
      {"NZ('y', 'x')", Variant("y")},
      {"VAL('12abc')", Variant(12.0)},
      {"ISNULL(NULL)", Variant(int32_t{-1})},
      {"'Impuesto' & 19", Variant("Impuesto19")},
      {"TRUE", Variant(int32_t{-1})},
  };
  for (const auto& c : casos) EXPECT_EQ(uno(QString("SELECT ") + c.expr), c.esperado) << c.expr;
  // A text that is not a number makes CINT throw, and CSTR of NULL throws too.
  EXPECT_THROW(uno("SELECT CINT('abc')"), ErrorVB);
  EXPECT_THROW(uno("SELECT CSTR(NULL)"), ErrorVB);
}

// Text equality ignores case, accented letters included, whether the other side is a literal, an
// UCASE/LCASE expression, a bound parameter or a LIKE pattern, and in either operand order.
TEST_F(Sql, ComparacionSinDistinguirMayusculas) {
  dao().comando("INSERT INTO PSYAG (CODIGO, NombreMunicipio) VALUES ('A1', 'Medellín')");
  EXPECT_EQ(uno("SELECT COUNT(*) FROM PSYAG WHERE NombreMunicipio = 'MEDELLíN'"), Variant(int32_t{1}));
  EXPECT_EQ(uno("SELECT COUNT(*) FROM PSYAG WHERE CODIGO = 'a1'"), Variant(int32_t{1}));
  EXPECT_EQ(uno("SELECT COUNT(*) FROM PSYAG WHERE UCASE(NombreMunicipio) = 'Medellín'"), Variant(int32_t{1}));
  EXPECT_EQ(uno("SELECT COUNT(*) FROM PSYAG WHERE 'medellín' = LCASE(NombreMunicipio)"), Variant(int32_t{1}));
  EXPECT_EQ(dao().Query("SELECT COUNT(*) AS n FROM PSYAG WHERE NombreMunicipio = ?", {Variant("medellín")})->value("n"),
            Variant(int32_t{1}));
  EXPECT_EQ(uno("SELECT COUNT(*) FROM PSYAG WHERE NombreMunicipio LIKE 'med%'"), Variant(int32_t{1}));
}

// A written value is converted to its column's type. Numeric text becomes a double and "" becomes
// null. 2.5 written to tdc is stored as 2. Dates are read day first or year first, and a time
// makes the value UTC. BImp keeps four decimals: 1000.55555 × 10000 = 10005555.5, rounded to
// 10005556.
TEST_F(Sql, ConversionesAlEscribir) {
  const struct {
    const char* columna;
    Variant valor;
    Variant leido;
  } casos[] = {
      {"cantidad", Variant("5"), Variant(5.0)},
      {"cantidad", Variant("-3"), Variant(-3.0)},
      {"cantidad", Variant(""), Variant::nulo()},
      {"tdc", Variant("7"), Variant::entero(7)},
      {"tdc", Variant(2.5), Variant::entero(2)},
      {"idFactura", Variant(true), Variant(int32_t{-1})},
      {"fecha", Variant("07/12/2026"), Variant(QDate(2026, 12, 7))},
      {"fecha", Variant("2026-12-07"), Variant(QDate(2026, 12, 7))},
      {"fecha", Variant("2026/12/07"), Variant(QDate(2026, 12, 7))},
      {"fecha", Variant("07/12/2026 10:30:00"), Variant(QDateTime(QDate(2026, 12, 7), QTime(10, 30), Qt::UTC))},
      {"fecha", Variant(QDate(2026, 12, 7)), Variant(QDate(2026, 12, 7))},
      {"BImp", Variant("1000.55555"), Variant::moneda(10005556)},
      {"nombreproducto", Variant(int32_t{42}), Variant("42")},
      {"nombreproducto", Variant(2.5), Variant("2.5")},
  };
  for (const auto& c : casos) {
    // The table is emptied before each case so uno reads only the row just inserted.
    dao().comando("DELETE FROM COMANDAS");
    dao().comando(QString("INSERT INTO COMANDAS (%1) VALUES (?)").arg(c.columna), {c.valor});
    EXPECT_EQ(uno(QString("SELECT %1 FROM COMANDAS").arg(c.columna)), c.leido) << c.columna << " " << c.valor.aTexto().toStdString();
  }
  const struct {
    const char* columna;
    Variant valor;
  } malos[] = {{"cantidad", Variant("cinco")}, {"fecha", Variant("31/02/2026")}, {"fecha", Variant("mañana")},
               {"tdc", Variant("70000")},     {"idFactura", Variant("1e12")}};
  for (const auto& c : malos) {
    try {
      dao().comando(QString("INSERT INTO COMANDAS (%1) VALUES (?)").arg(c.columna), {c.valor});
      ADD_FAILURE() << "accepted " << c.columna;
    } catch (const ErrorVB& e) {
      EXPECT_EQ(e.numero(), db::kErrorTipoDatos) << c.columna;
    }
  }
}

// "True", "-1", 1 and true are stored as true, while "" and "0" are stored as false. The stored
// true must match "= TRUE", which translates to -1.
TEST_F(Sql, BooleanosAlEscribirYAlLeer) {
  const struct {
    Variant valor;
    bool leido;
  } casos[] = {{Variant("True"), true},  {Variant("false"), false}, {Variant("-1"), true}, {Variant("0"), false},
               {Variant(true), true},    {Variant(int32_t{1}), true}, {Variant(""), false}};
  for (const auto& c : casos) {
    dao().comando("DELETE FROM COMUNICACIONES");
    dao().comando("INSERT INTO COMUNICACIONES (Enviado) VALUES (?)", {c.valor});
    EXPECT_EQ(uno("SELECT Enviado FROM COMUNICACIONES"), Variant(c.leido)) << c.valor.aTexto().toStdString();
    EXPECT_EQ(uno("SELECT COUNT(*) FROM COMUNICACIONES WHERE Enviado = TRUE"), Variant(int32_t{c.leido ? 1 : 0}));
  }
  EXPECT_THROW(dao().comando("INSERT INTO COMUNICACIONES (Enviado) VALUES (?)", {Variant("quizas")}), ErrorVB);
  // The refusal holds both for a bound value and for a literal written in the statement.
  EXPECT_THROW(dao().comando("INSERT INTO COMUNICACIONES (Enviado) VALUES ('quizas')"), ErrorVB);
}

// Literals and expressions in the statement text go through the same conversions as bound values:
// '0' becomes integer 0, while the hora column keeps its text.
TEST_F(Sql, LiteralesYExpresionesSeConviertenAlTipoDeLaColumna) {
  dao().comando("INSERT INTO COMANDAS (cantidad, fecha, valor, idFactura, hora) VALUES ('-3', '07/12/2026', 1500.5, '0', '10:30:00')");
  auto rs = dao().Query("SELECT * FROM COMANDAS WHERE fecha = #2026/12/07# AND valor = 1500.5");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(rs->value("cantidad"), Variant(-3.0));
  EXPECT_EQ(rs->value("idFactura"), Variant(int32_t{0}));
  EXPECT_EQ(rs->value("hora"), Variant("10:30:00"));
  // The control row is removed so the UPDATE below changes only the test row and the count can be
  // 1.
  dao().comando("DELETE FROM COMANDAS WHERE nombreproducto = 'Registro de Control'");
  dao().comando("UPDATE COMANDAS SET fecha = '2026/12/08', cantidad = cantidad * 2");
  // cantidad * 2 is computed on the stored -3.0, giving -6.
  EXPECT_EQ(uno("SELECT COUNT(*) FROM COMANDAS WHERE fecha = #12/08/2026# AND cantidad = -6"), Variant(int32_t{1}));
  EXPECT_THROW(dao().comando("UPDATE COMANDAS SET cantidad = 'mucho'"), ErrorVB);
  // The result of an expression is checked too: 'x' joined to a time is not a date.
  EXPECT_THROW(dao().comando("UPDATE COMANDAS SET fecha = 'x' || hora"), ErrorVB);
  // Bound values in WHERE are converted as well, so the day-first text '08/12/2026' matches the
  // stored date.
  dao().comando("UPDATE COMANDAS SET fecha = ? WHERE fecha = ?", {Variant("09/12/2026"), Variant("08/12/2026")});
  EXPECT_EQ(uno("SELECT fecha FROM COMANDAS"), Variant(QDate(2026, 12, 9)));
}

// A text longer than CODIGO can hold must fail with kErrorCampoPequeno: "123456" is refused while
// "12345" is accepted. This applies to a bound value, a literal, and setValue on a recordset,
// which throws at once rather than at update.
TEST_F(Sql, TextoDemasiadoLargoEsUnError) {
  try {
    dao().comando("INSERT INTO PSYAG (CODIGO) VALUES (?)", {Variant("123456")});
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), db::kErrorCampoPequeno);
  }
  EXPECT_THROW(dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('123456')"), ErrorVB);
  auto rs = dao().QueryUpdate("PSYAG");
  rs->addNew();
  EXPECT_THROW(rs->setValue("CODIGO", Variant("123456")), ErrorVB);
  dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('12345')");
}

// For each code, UltimoRegistroInventario gives the balance of the latest 'Inventario' row (12 on
// 05/12, with the 'Cierre' row left out). SaldoInsumosUltimoCierre gives the 'Cierre' balance, 11.
TEST_F(Sql, ConsultasGuardadasComoVistas) {
  dao().comando("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1001', 'Papa', 'Inventario', '01/12/2026', 10)");
  dao().comando("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1001', 'Papa', 'Inventario', '05/12/2026', 12)");
  dao().comando("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES ('1001', 'Papa', 'Cierre', '06/12/2026', 11)");
  auto rs = dao().Query("SELECT * FROM UltimoRegistroInventario");
  EXPECT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->value("SALDO"), Variant(12.0));
  EXPECT_EQ(rs->value("U_FECHA"), Variant(QDate(2026, 12, 5)));
  rs = dao().Query("SELECT CODIGO, SALDO FROM SaldoInsumosUltimoCierre");
  EXPECT_EQ(rs->value("SALDO").aTexto(), "11");
}

// Each translated query's plan must use the named index, where "COMUNICACIONES_" accepts any index
// starting with that name, and must never scan the whole table. The union query must also sort
// without a temporary B-tree.
TEST_F(Sql, LosIndicesSirvenALasConsultas) {
  const QString s = base_.sitio();
  const struct {
    QString sql;
    const char* indice;
  } casos[] = {
      {"SELECT top 100 * FROM COMUNICACIONES WHERE ENVIADO = False AND ISNUMERIC(TABLA) and Destino <> '" + s +
           "' AND SERVICIO <> 4 and Origen <> '0' ORDER BY ID UNION SELECT top 1  * FROM COMUNICACIONES WHERE ENVIADO = False AND "
           "ISNUMERIC(TABLA) and Destino <> '" + s + "' AND SERVICIO = 4 and Origen <> '0' ",
       "COMUNICACIONES_PENDIENTES"},
      {"SELECT count(*) as cnt FROM COMUNICACIONES WHERE CAMPO40 = '77'", "COMUNICACIONES_CAMPO40"},
      {"SELECT count(*) as cnt FROM COMUNICACIONES WHERE servicio = 0 and destino = '000000000000000' and CAMPO1 = '77'",
       "COMUNICACIONES_"},
      {"SELECT * FROM COMUNICACIONES WHERE FUNCION <> 'X' AND DESTINO = '" + s +
           "' AND (Tabla <> 23 and Tabla <> 27 and Tabla <> 36) ORDER BY TABLA, id",
       "COMUNICACIONES_DESTINO"},
  };
  for (const auto& c : casos) {
    const QString sqlite = db::traducirJet(c.sql, [&](const QString& t) { return dao().conexion().tabla(t); }).sql;
    auto rs = dao().Query("EXPLAIN QUERY PLAN " + sqlite);
    QString plan;
    for (; !rs->eof(); rs->moveNext()) plan += rs->value("detail").texto() + "\n";
    EXPECT_TRUE(plan.contains(c.indice)) << plan.toStdString();
    // The trailing newline keeps "SCAN COMUNICACIONES USING INDEX ..." from matching; only a full
    // table scan fails.
    EXPECT_FALSE(plan.contains("SCAN COMUNICACIONES\n")) << plan.toStdString();
    if (QString(c.indice) == "COMUNICACIONES_PENDIENTES") {
      EXPECT_FALSE(plan.contains("TEMP B-TREE FOR ORDER BY")) << plan.toStdString();
    }
  }
}

// Fifty runs of the same text add a single cache entry.
TEST_F(Sql, SentenciasPreparadasSeGuardanPorSuTexto) {
  auto& con = dao().conexion();
  const int antes = con.sentenciasEnCache();
  for (int i = 0; i < 50; ++i) dao().comando("INSERT INTO PSYAG (CODIGO) VALUES (?)", {Variant(QString::number(i))});
  EXPECT_EQ(con.sentenciasEnCache(), antes + 1);
  dao().comando("CREATE TABLE AUX (CODIGO NUMERIC)");
  dao().comando("INSERT INTO AUX SELECT CODIGO FROM PSYAG");
  EXPECT_EQ(uno("SELECT COUNT(*) FROM AUX"), Variant(int32_t{50}));
  dao().comando("DROP TABLE AUX");
  // After DROP TABLE, the statement cached for this text must not run against the dropped table.
  // It must throw.
  EXPECT_THROW(dao().comando("INSERT INTO AUX SELECT CODIGO FROM PSYAG"), ErrorVB);
}

}  // namespace
