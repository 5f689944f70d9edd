// Creating a database: the rows it starts with, the site identifier, code validation and
// refusal to overwrite.
#include <gtest/gtest.h>

#include "imprimir.h"

#include <QFile>
#include <sqlite3.h>

#include "core/errores.h"
#include "db/conexion.h"
#include "db/crear_base.h"
#include "support/base_prueba.h"

namespace {

TEST(CrearBase, CreaEsquemaAjustesYFilasDeControl) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("nueva.mdb");
  // The site id is the client code padded to 10 digits ("0900123456") followed by the branch
  // padded to 5 ("05001"). The same id is read back through getSyASys.
  EXPECT_EQ(db::crearBaseDatos(ruta, "900123456", "5001", "La Fonda", QDate(2026, 12, 7)), "090012345605001");
  AvisosDePrueba avisos;
  DAO_Conexion dao(avisos);
  dao.setDataFile(ruta);
  dao.conectar();
  EXPECT_EQ(dao.getSyASys(), "090012345605001");
  EXPECT_EQ(dao.getNombreCliente(), "La Fonda");
  EXPECT_EQ(dao.getRegimen(), "Simplificado");
  EXPECT_EQ(dao.getFechaSys(), "2026-12-07");
  EXPECT_EQ(dao.getVariableEntorno("Digitos Codigo Inv"), "4");
  EXPECT_EQ(dao.getVariableEntorno("Mostrar aviso de no conexion"), "1");
  EXPECT_EQ(dao.getVariableEntorno("Bloquear Remision Remota"), "0");
  auto rs = dao.Query("SELECT * FROM SUCYAGEN");
  // A new database holds exactly one SUCYAGEN row, carrying both padded codes.
  EXPECT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->value("IDCLIENTE").texto(), "0900123456");
  EXPECT_EQ(rs->value("IDSYA").texto(), "05001");
  for (const char* t : {"XX0100", "COMUNICACIONES", "COMANDAS", "ACOMPANAMIENTOS", "TERCEROS", "SUCYAGEN", "PSYAG", "PW", "PRODUCTOS",
                        "INSUMOS", "RZS", "PREPARACIONES", "MOVINV", "MOVINVHOY", "RVENT", "CXPG", "COMANCYG", "CONGEN", "MENSAJE",
                        "RESERVAS", "UltimoRegistroInventario", "SaldoInsumosUltimoCierre"})
    EXPECT_NE(dao.conexion().tabla(t), nullptr) << t;
}

// Some copies move rows by column position, so MOVINV and MOVINVHOY must keep exactly the same
// column order. COMUNICACIONES must end with Campo1 through Campo40.
TEST(CrearBase, OrdenDeColumnasDeLasCopiasPosicionales) {
  prueba::BasePrueba base;
  auto nombres = [&](const char* tabla) {
    QStringList r;
    for (const auto& c : base.dao().conexion().tabla(tabla)->columnas) r.append(c.nombre);
    return r.join(',');
  };
  const QString mov = "id,Codigo,Nombre,Concepto,Item,Hora,Fecha,Cantidad,Detalle,Usuario,Control,Costo,unidad,Antecedente,Confirmado,"
                      "idTercero,SyA,NumeroRR";
  EXPECT_EQ(nombres("MOVINVHOY"), mov);
  EXPECT_EQ(nombres("MOVINV"), mov);
  EXPECT_EQ(nombres("MENSAJE"), "id,Mensaje,Destino,Origen,PRIORIDAD,Fecha");
  QString com = "id,Servicio,Tabla,Origen,Destino,Funcion,Enviado";
  for (int i = 1; i <= 40; ++i) com += QString(",Campo%1").arg(i);
  EXPECT_EQ(nombres("COMUNICACIONES"), com);
  EXPECT_EQ(nombres("PREPARACIONES"), "Codigo");
}

// A database made before an index of the script gets it when opened; one whose table lacks
// the indexed column is opened all the same, with a console line, and keeps its rows.
TEST(CrearBase, UnaBaseAntiguaRecibeLosIndicesQueLeFaltan) {
  prueba::BasePrueba base;
  base.dao().comandoDatos("INSERT INTO PW (idTercero) VALUES (?)", {Variant(7)});
  // The DAO is disconnected so crudo can change the file without a second open connection.
  base.dao().desconectar();
  // Opens the file through the SQLite C API, bypassing DAO_Conexion, and runs one statement. It
  // returns the first column of the first row as an int, or -1 when there is no row.
  const auto crudo = [&](const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(base.ruta().toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int r = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
  };
  // Counts how many of the two named indexes exist in sqlite_master.
  const auto indices = [&] { return crudo("SELECT count(*) FROM sqlite_master WHERE name IN ('COMANDAS_MESA_NUMERICA', 'PW_IDTERCERO')"); };
  ASSERT_EQ(indices(), 2);
  crudo("DROP INDEX COMANDAS_MESA_NUMERICA");
  crudo("DROP INDEX PW_IDTERCERO");
  ASSERT_EQ(indices(), 0);
  base.dao().conectar();
  // Connecting must recreate both dropped indexes.
  EXPECT_EQ(indices(), 2);

  base.dao().desconectar();
  crudo("DROP INDEX PW_IDTERCERO");
  // With the indexed column renamed, PW_IDTERCERO cannot be created. Connecting must still
  // succeed, restore only the COMANDAS index, report the failed one on the console and keep the
  // existing row whose value is 7.
  crudo("ALTER TABLE PW RENAME COLUMN idTercero TO otraCosa");
  base.avisos().consola.clear();
  base.dao().conectar();
  EXPECT_EQ(indices(), 1);
  EXPECT_TRUE(base.avisos().consola.join("\n").contains("PW_IDTERCERO")) << base.avisos().consola.join("\n").toStdString();
  EXPECT_EQ(crudo("SELECT otraCosa FROM PW"), 7);
}

TEST(CrearBase, NoSobrescribeUnArchivoExistente) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("existe.mdb");
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("datos valiosos");
  f.close();
  // The existing file must make creation throw and stay unchanged, as the read below checks byte
  // for byte.
  EXPECT_THROW(db::crearBaseDatos(ruta, "1", "1", "", QDate(2026, 12, 7)), ErrorVB);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("datos valiosos"));
}

TEST(CrearBase, ValidaLosCodigos) {
  const struct {
    const char* cliente;
    const char* sucursal;
    // Accepted codes come back upper-cased and zero-padded: "1" and "1" give "000000000100001".
    // Rejected here: client "ABC" and "0", an 11-character client, a dash, a "ñ", an empty client
    // or branch, a 6-character branch, and branch "ab".
    const char* sitio;  // nullptr: rejected
  } casos[] = {
      {"1", "1", "000000000100001"},         {"abcDE12345", "x0001", "ABCDE12345X0001"}, {"ABC", "00001", nullptr},
      {"0", "00001", nullptr},               {"12345678901", "1", nullptr},              {"", "1", nullptr},
      {"12-34", "1", nullptr},               {"1", "", nullptr},                         {"1", "123456", nullptr},
      {"1", "ab", nullptr},                  {"ñ", "1", nullptr},
  };
  for (const auto& c : casos) {
    // A new directory for each case, so the file made by an accepted case cannot trip the
    // overwrite check in the next.
    QTemporaryDir dir;
    const QString ruta = dir.filePath("b.mdb");
    if (c.sitio) {
      EXPECT_EQ(db::crearBaseDatos(ruta, c.cliente, c.sucursal, "", QDate(2026, 12, 7)), QString(c.sitio));
    } else {
      EXPECT_THROW(db::crearBaseDatos(ruta, c.cliente, c.sucursal, "", QDate(2026, 12, 7)), ErrorVB) << c.cliente << "/" << c.sucursal;
      // A rejected code must leave no partly created file behind.
      EXPECT_FALSE(QFile::exists(ruta));
    }
  }
}

}  // namespace
