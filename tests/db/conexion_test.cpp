// Opening the database: the provider text, refusal of missing and foreign files, the
// connection's pragmas, and transactions.
#include <gtest/gtest.h>

#include "imprimir.h"

#include <QFile>

#include "core/errores.h"
#include "db/conexion.h"
#include "support/base_prueba.h"

namespace {

struct CasoProveedor {
  const char* archivo;
  const char* proveedor;
};

// The provider is chosen by the file name's ending, ignoring letter case: every spelling of
// ".accdb" gets the provider text with a password part, while ".mdb" and ".db" get the plain one.
TEST(Conexion, EligeElProveedorPorLaTerminacionDelNombre) {
  const CasoProveedor casos[] = {
      {"pos.accdb", "Microsoft.ACE.OLEDB.12.0;JET OLEDB:Database Password=M4eq7z6bU2i8bEhs!"},
      {"POS.ACCDB", "Microsoft.ACE.OLEDB.12.0;JET OLEDB:Database Password=M4eq7z6bU2i8bEhs!"},
      {"pos.AccDb", "Microsoft.ACE.OLEDB.12.0;JET OLEDB:Database Password=M4eq7z6bU2i8bEhs!"},
      {"pos.mdb", "Microsoft.Jet.OLEDB.4.0"},
      {"a.db", "Microsoft.Jet.OLEDB.4.0"},
  };
  QTemporaryDir dir;
  for (const auto& c : casos) {
    const QString ruta = prueba::crearBasePrueba(dir, QString::fromUtf8(c.archivo) + (QFile::exists(dir.filePath(c.archivo)) ? "x" : ""));
    AvisosDePrueba avisos;
    DAO_Conexion dao(avisos);
    dao.setDataFile(ruta);
    dao.conectar();
    EXPECT_EQ(dao.proveedor(), QString::fromUtf8(c.proveedor)) << c.archivo;
    // The provider text holds a password, so the test checks that conectar writes none of it to
    // the console lines that AvisosDePrueba collects.
    EXPECT_FALSE(avisos.consolaContiene("M4eq7z6bU2i8bEhs!")) << "the password is not logged";
  }
}

// A missing file must be refused, not created empty: the error names the path, no file appears and
// the DAO stays disconnected.
TEST(Conexion, UnaRutaSinArchivoFallaSinCrearNada) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("no-existe.mdb");
  AvisosDePrueba avisos;
  DAO_Conexion dao(avisos);
  dao.setDataFile(ruta);
  try {
    dao.conectar();
    FAIL() << "opened a missing file";
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 14);
    EXPECT_TRUE(e.descripcion().contains("no such database file"));
    EXPECT_TRUE(e.descripcion().contains(ruta));
  }
  // If opening had created an empty database here, the missing-file mistake would go unnoticed on
  // the next run.
  EXPECT_FALSE(QFile::exists(ruta));
  EXPECT_FALSE(dao.conectado());
}

TEST(Conexion, UnArchivoQueNoEsSqliteFallaNombrandoLaRuta) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("access.mdb");
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The size is passed explicitly because the literal holds NUL bytes, and a QByteArray built from
  // a bare char pointer would stop at the first one. The 4096 filler bytes give a non-empty file
  // that is not an SQLite database.
  QByteArray contenido("\x00\x01\x00\x00Standard Jet DB\x00", 20);
  contenido.append(QByteArray(4096, '\x5a'));
  f.write(contenido);
  f.close();
  AvisosDePrueba avisos;
  DAO_Conexion dao(avisos);
  dao.setDataFile(ruta);
  try {
    dao.conectar();
    FAIL() << "opened a file that is not a database";
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 26);
    // The description must carry the path so the user can tell which file was refused.
    EXPECT_TRUE(e.descripcion().contains(ruta)) << e.descripcion().toStdString();
  }
}

// The second constructor argument is asked for the default path. The count must stay at 1 across
// two dataFile() calls and conectar, so the answer is kept after the first call.
TEST(Conexion, RutaVaciaPreguntaLaRutaPorDefectoUnaVez) {
  QTemporaryDir dir;
  const QString ruta = prueba::crearBasePrueba(dir);
  int preguntas = 0;
  AvisosDePrueba avisos;
  DAO_Conexion dao(avisos, [&] {
    ++preguntas;
    return ruta;
  });
  EXPECT_EQ(dao.dataFile(), ruta);
  EXPECT_EQ(dao.dataFile(), ruta);
  dao.conectar();
  EXPECT_EQ(preguntas, 1);
}

// Every connection must open in WAL mode, wait at least 5000 ms on a locked file instead of
// failing at once, and use synchronous level 2.
TEST(Conexion, AbreEnWalConEsperaYEscrituraCompleta) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  EXPECT_EQ(dao.conexion().modoDiario(), "wal");
  auto rs = dao.Query("PRAGMA busy_timeout");
  // GE rather than EQ lets a longer wait pass.
  EXPECT_GE(rs->fieldValue(0).entero64(), 5000);
  rs = dao.Query("PRAGMA synchronous");
  EXPECT_EQ(rs->fieldValue(0).entero64(), 2);  // FULL
}

// An engine error must keep the engine's number and put both its message and the failing
// statement's text in the description.
TEST(Conexion, ErroresDelMotorLlevanSuNumeroYLaSentencia) {
  prueba::BasePrueba base;
  try {
    base.dao().comando("SELECT * FROM NO_EXISTE");
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 1);
    EXPECT_TRUE(e.descripcion().contains("no such table")) << e.descripcion().toStdString();
    EXPECT_TRUE(e.descripcion().contains("NO_EXISTE"));
  }
  try {
    base.dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('05001')");
    // The same CODIGO inserted twice must break a uniqueness rule on that column.
    base.dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('05001')");
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 19);  // SQLITE_CONSTRAINT
  }
}

// A Transaccion left without commit() undoes its work when it goes out of scope. A nested one
// undoes only what was done since it began, so an inner rollback keeps the outer work.
TEST(Transaccion, DeshaceSalvoQueSeConfirmeYAnida) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  auto cuenta = [&] { return dao.Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(); };
  {
    Transaccion t(dao);
    dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('1')");
  }
  // The first block never committed, so its row is gone.
  EXPECT_EQ(cuenta(), 0);
  {
    Transaccion exterior(dao);
    dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('1')");
    {
      Transaccion interior(dao);
      dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('2')");
    }  // only the inner work is undone
    {
      Transaccion interior(dao);
      dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('3')");
      interior.commit();
    }
    exterior.commit();
  }
  // Rows '1' and '3' remain: '2' was undone by its own inner scope, and '3' was kept because the
  // outer transaction committed after the inner one.
  EXPECT_EQ(cuenta(), 2);
  // Depth 0 shows that every nested level was closed.
  EXPECT_EQ(dao.conexion().profundidad(), 0);
}

// Work inside an open transaction is invisible to a second connection on the same file until
// commit.
TEST(Transaccion, OtraConexionEsperaYVeSoloLoConfirmado) {
  prueba::BasePrueba base;
  AvisosDePrueba avisos2;
  auto otra = base.otraConexion(avisos2);
  Transaccion t(base.dao());
  base.dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('9')");
  // The reader gets 0 without waiting for the writer, and it is not blocked.
  EXPECT_EQ(otra->Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(), 0);
  t.commit();
  EXPECT_EQ(otra->Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(), 1);
}

// A COMMIT that fails must not leave the connection inside a transaction, or the next Transaccion
// would nest in the failed one and nothing after it would ever be written.
TEST(Transaccion, UnCommitQueFallaDejaLaConexionSinTransaccionAbierta) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  // A deferred foreign key is checked by COMMIT itself, which then fails and leaves the
  // transaction open.
  dao.conexion().ejecutarGuion(
      "CREATE TABLE PADRE (ID INTEGER PRIMARY KEY); "
      "CREATE TABLE HIJO (ID INTEGER PRIMARY KEY, PADRE INTEGER REFERENCES PADRE(ID) DEFERRABLE INITIALLY DEFERRED); "
      "PRAGMA foreign_keys = ON");
  {
    Transaccion t(dao);
    dao.comando("INSERT INTO HIJO (ID, PADRE) VALUES (1, 99)");
    // The destructor runs after this throw, and depth 0 below shows it closed the transaction the
    // failed COMMIT left open.
    EXPECT_THROW(t.commit(), ErrorVB);
  }
  EXPECT_EQ(dao.conexion().profundidad(), 0);
  {
    Transaccion t(dao);
    dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('7')");
    t.commit();
  }
  // Committed for real: another connection sees the row, and not the refused one.
  AvisosDePrueba avisos2;
  auto otra = base.otraConexion(avisos2);
  // A second connection is used because a read on the same connection would also see an open,
  // uncommitted transaction.
  EXPECT_EQ(otra->Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(), 1);
  EXPECT_EQ(otra->Query("SELECT COUNT(*) AS n FROM HIJO")->value("n").entero64(), 0);
}

// Once the engine has rolled the whole transaction back, each further write in the same
// Transaccion scope must throw instead of running in autocommit and being saved by itself.
TEST(Transaccion, TrasUnDeshacerDelMotorNadaSeEscribeFueraDeLaTransaccion) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  // A trigger that rolls the whole transaction back, as the engine itself does on some
  // errors (disk full, I/O).
  dao.conexion().ejecutarGuion(
      "CREATE TABLE VETADA (ID INTEGER); "
      "CREATE TRIGGER VETAR BEFORE INSERT ON VETADA BEGIN SELECT RAISE(ROLLBACK, 'vetada'); END");
  {
    Transaccion t(dao);
    dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('1')");
    EXPECT_THROW(dao.comando("INSERT INTO VETADA (ID) VALUES (1)"), ErrorVB);
    // A caller that went on after the error must not have its writes committed one by one.
    EXPECT_THROW(dao.comando("INSERT INTO PSYAG (CODIGO) VALUES ('2')"), ErrorVB);
    auto rs = dao.QueryUpdate("PSYAG");
    rs->addNew();
    rs->setValue("CODIGO", Variant("3"));
    EXPECT_THROW(rs->update(), ErrorVB);
  }
  EXPECT_EQ(dao.conexion().profundidad(), 0);
  // 0 rows, because '1' was undone by the engine's rollback and '2' and '3' were refused.
  EXPECT_EQ(dao.Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(), 0);
}

}  // namespace
