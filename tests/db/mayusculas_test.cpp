// Text compares as Access compares it: the case of every Windows-1252 letter is ignored,
// accents are not; the file stays an ordinary SQLite database that the stock sqlite3 shell
// writes and checks, and lookups by name use an index.
#include <gtest/gtest.h>

#include "imprimir.h"

#include <sqlite3.h>

#include <QProcess>

#include "core/conversiones.h"
#include "db/conexion.h"
#include "db/dialecto_jet.h"
#include "db/funciones_sql.h"
#include "db/migracion_esquema.h"
#include "support/base_prueba.h"

namespace {

// Reads the first field of the first row through vb::CLng. Every query passed here is a COUNT(*),
// which always returns one row.
int contar(DAO_Conexion& dao, const QString& sql, const Parametros& p = {}) {
  auto rs = dao.Query(sql, p);
  return vb::CLng(rs->fieldValue(0));
}

// A text stored in INSUMOS.Nombre, the text searched for, and whether the two should compare
// equal.
struct CasoComparacion {
  const char* guardado;
  const char* buscado;
  bool iguales;
};

TEST(Mayusculas, CadaComparacionIgnoraElCasoDeTodaLetraPeroNoLosAcentos) {
  const CasoComparacion casos[] = {
      {"Café con azúcar", "CAFÉ CON AZÚCAR", true}, {"limón", "LIMÓN", true},       {"Ñandú", "ñANDÚ", true},
      {"Œuvre Šašek Žlutý", "œUVRE šAŠEK žLUTÝ", true}, {"ÿ", "Ÿ", true},             {"Cafe", "Café", false},
      {"Azucar", "Azúcar", false},                  {"año", "ano", false},
  };
  prueba::BasePrueba base;
  auto& dao = base.dao();
  for (const auto& c : casos) {
    const QString g = QString::fromUtf8(c.guardado);
    const QString b = QString::fromUtf8(c.buscado);
    SCOPED_TRACE((g + " / " + b).toStdString());
    // Emptying the table first leaves only this case's row, so each count is 0 or 1.
    dao.comando("DELETE FROM INSUMOS");
    dao.comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1', ?)", {Variant(g)});
    const int n = c.iguales ? 1 : 0;
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = ?", {Variant(b)}), n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS AS I WHERE i.Nombre = ?", {Variant(b)}), n);
    // Single quotes are doubled, as SQL literals require.
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = '" + QString(b).replace("'", "''") + "'"), n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE '" + b + "' = Nombre"), n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre <> ?", {Variant(b)}), 1 - n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre LIKE ?", {Variant(b)}), n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre NOT LIKE '" + b + "'"), 1 - n);
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre IN ('x', ?)", {Variant(b)}), n);
    // The searched text keeps its lower-case letters, as in "ñANDÚ". A match here therefore comes
    // from the comparison folding both sides, not from UCASE alone.
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE UCASE(Nombre) = ?", {Variant(b)}), n);
    dao.comandoDatos("DELETE FROM PRODUCTOS", {});
    // PRODUCTOS holds the searched text, so the join compares two stored columns with no parameter
    // involved.
    dao.comandoDatos("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (1, ?)", {Variant(b)});
    EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS AS I INNER JOIN PRODUCTOS AS P ON I.Nombre = P.NombreProducto"), n);
    // DELETE still finds the row after UPDATE because the update changes Medida, not Nombre.
    EXPECT_EQ(dao.comandoDatos("UPDATE INSUMOS SET Medida = 'x' WHERE Nombre = ?", {Variant(b)}), n);
    EXPECT_EQ(dao.comandoDatos("DELETE FROM INSUMOS WHERE Nombre = ?", {Variant(b)}), n);
  }
}

// Every character of Windows-1252, alone and inside a text: a letter becomes its capital when
// that capital is in the code page too (µ, ß and ƒ have none there), and nothing else changes.
TEST(Mayusculas, CadaCaracterDeWindows1252SePliegaASuMayusculaDelJuego) {
  QString juego;
  // Starting at 0x21 leaves out the space and the control characters. vb::caracterAnsi gives the
  // character for each code-page byte.
  for (int b = 0x21; b <= 0xFF; ++b) juego += vb::caracterAnsi(static_cast<unsigned char>(b));
  prueba::BasePrueba base;
  auto& con = base.dao().conexion();
  for (const QChar c : juego) {
    const QString mayuscula = QString(c).toUpper();
    // A capital counts only when toUpper gives one character that is itself in the set. A longer
    // mapping, or one outside the set, leaves the character unchanged.
    const bool enElJuego = mayuscula.size() == 1 && juego.contains(mayuscula);
    const QString esperado = enElJuego ? mayuscula : QString(c);
    SCOPED_TRACE(QString(c).toStdString());
    // One argument: the form "=" compares, without trailing spaces; two: LIKE's, with them.
    const Variant v(QString(c) + "x " + c + "  ");
    // The same value fills both markers, and the empty names make the markers positional.
    const auto r = con.consultar("SELECT jet_plegar(?), jet_plegar(?, 1)", {{QString(), v}, {QString(), v}});
    EXPECT_EQ(r.filas[0][0].texto(), esperado + "X " + esperado);
    EXPECT_EQ(r.filas[0][1].texto(), esperado + "X " + esperado + "  ");
  }
}

TEST(Mayusculas, ElIgualIgnoraLosEspaciosFinalesYLikeNo) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  // The stored text ends in one space. = ignores trailing spaces, so "LIMÓN" and 'limón   ' match,
  // but a leading space does not. LIKE 'LIMÓN' misses, and the single-character _ matches that one
  // space.
  dao.comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1', ?)", {Variant("Limón ")});
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = ?", {Variant("LIMÓN")}), 1);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = 'limón   '"), 1);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre <> 'LIMÓN'"), 0);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = ' limón'"), 0);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre LIKE 'LIMÓN'"), 0);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre LIKE 'LIMÓN_'"), 1);
}

TEST(Mayusculas, LosAjustesSeBuscanSinImportarElCaso) {
  prueba::BasePrueba base;
  // Only the lower-case, unaccented text matches. Case is ignored, while the accent on Í keeps the
  // capital text from matching.
  EXPECT_EQ(contar(base.dao(), "SELECT COUNT(*) FROM XX0100 WHERE NOMBRE = 'DÍGITOS CODIGO INV'"), 0);
  EXPECT_EQ(contar(base.dao(), "SELECT COUNT(*) FROM XX0100 WHERE NOMBRE = 'digitos codigo inv'"), 1);
}

// The plan SQLite chooses for a statement as the layer translates it.
QString plan(const QString& ruta, const QString& jet) {
  // The Conexion supplies table definitions for the translation. A separate raw handle then
  // prepares the result, with the functions registered because the translated SQL may call them.
  auto c = db::Conexion::abrir(ruta);
  const auto t = db::traducirJet(jet, [&](const QString& n) { return c->tabla(n); });
  sqlite3* db = nullptr;
  sqlite3_open(ruta.toUtf8().constData(), &db);
  db::registrarFuncionesJet(db);
  sqlite3_stmt* s = nullptr;
  QString r;
  // Column 3 of EXPLAIN QUERY PLAN holds the detail text. When preparing fails, the error message
  // is returned instead; it contains no USING INDEX, so the test fails and prints it.
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + t.sql).toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
    while (sqlite3_step(s) == SQLITE_ROW) r += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
  else
    r = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return r;
}

TEST(Mayusculas, LasBusquedasPorNombreYCodigoUsanUnIndice) {
  prueba::BasePrueba base;
  // The connection is opened here, before plan reaches the file through its path.
  base.dao();
  // The names come in mixed case and with aliases, and each must still reach an index. A TEMP
  // B-TREE would mean a sort, as for ORDER BY TABLA, id, that no index serves.
  const char* consultas[] = {
      "SELECT Nombre FROM Insumos WHERE Nombre = ?",
      "SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?",
      "SELECT Nombre FROM Insumos WHERE Codigo = ?",
      "SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?",
      "DELETE FROM PRODUCTOS WHERE NombreProducto = ?",
      "SELECT * FROM RZS WHERE PRODUCTO = 'Café'",
      "SELECT count(*) as cnt FROM COMUNICACIONES WHERE CAMPO40 = '12'",
      "SELECT * FROM COMUNICACIONES WHERE FUNCION <> 'X' AND DESTINO = ? AND (Tabla <> 23 and Tabla <> 27 and Tabla <> 36) ORDER BY TABLA, id",
      "SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = '300'",
      "SELECT DESCRIPCION FROM XX0100 WHERE NOMBRE = ?",
  };
  for (const char* q : consultas) {
    const QString p = plan(base.ruta(), QString::fromUtf8(q));
    EXPECT_TRUE(p.contains("USING INDEX")) << q << "\n" << p.toStdString();
    EXPECT_FALSE(p.contains("TEMP B-TREE")) << q << "\n" << p.toStdString();
  }
}

// The stock shell, as another program on the same file.
QString shell(const QString& ruta, const QString& sql) {
  // The sqlite3 program is found on the PATH and receives the file and the SQL as arguments.
  // Output and error text are trimmed and joined, so "" means it printed nothing and reported no
  // error.
  QProcess p;
  p.start("sqlite3", {ruta, sql});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

TEST(Mayusculas, ElArchivoSigueSiendoSqliteComunParaLaConsolaSqlite3) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  dao.comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1', ?)", {Variant("Azúcar morena")});
  // integrity_check compares every index with its table, so "ok" after writes from both programs
  // shows they agree on the index entries.
  EXPECT_EQ(shell(base.ruta(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(shell(base.ruta(), "INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('2', 'Limón Tahití'); "
                               "UPDATE INSUMOS SET Nombre = 'AZÚCAR MORENA' WHERE Codigo = '1';"),
            "");
  EXPECT_EQ(shell(base.ruta(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = ?", {Variant("limón tahití")}), 1);
  EXPECT_EQ(contar(dao, "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = ?", {Variant("azúcar MORENA")}), 1);
  // The WHERE finds the shell's row only through the case-ignoring comparison, and the shell then
  // reads the new value back.
  dao.comandoDatos("UPDATE INSUMOS SET Nombre = ? WHERE Nombre = ?", {Variant("Limón"), Variant("LIMÓN TAHITÍ")});
  EXPECT_EQ(shell(base.ruta(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(shell(base.ruta(), "SELECT Nombre FROM INSUMOS WHERE Codigo = '2'"), "Limón");
  const QString esquema = shell(base.ruta(), "SELECT group_concat(sql, ' ') FROM sqlite_master");
  // With no jet_ function in any definition, the stock shell can read the schema and keep every
  // index up to date.
  EXPECT_FALSE(esquema.contains("jet_", Qt::CaseInsensitive)) << "no function of ours in the schema";
}

TEST(Mayusculas, UnaBaseConLosIndicesAntiguosLosRecibeNuevosSinPerderFilas) {
  prueba::BasePrueba base;
  base.dao().comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('1', ?)", {Variant("Azúcar")});
  base.dao().desconectar();
  // While the connection is closed, the shell replaces the index with a plain one on Nombre.
  // Reconnecting must rebuild it: the plan still uses INSUMOS_NOMBRE, its definition contains
  // replace(, and the row is still found by a capital search.
  EXPECT_EQ(shell(base.ruta(), "DROP INDEX INSUMOS_NOMBRE; CREATE INDEX INSUMOS_NOMBRE ON INSUMOS (Nombre);"), "");
  base.dao().conectar();
  EXPECT_TRUE(plan(base.ruta(), "SELECT Nombre FROM Insumos WHERE Nombre = ?").contains("INSUMOS_NOMBRE"));
  EXPECT_TRUE(shell(base.ruta(), "SELECT sql FROM sqlite_master WHERE name = 'INSUMOS_NOMBRE'").contains("replace("));
  EXPECT_EQ(contar(base.dao(), "SELECT COUNT(*) FROM INSUMOS WHERE Nombre = 'AZÚCAR'"), 1);
  EXPECT_EQ(shell(base.ruta(), "PRAGMA integrity_check"), "ok");
}

}  // namespace
