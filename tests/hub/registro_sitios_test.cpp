// The hub's keys and register: keys are random and stored only as salted hashes; a site is
// registered once, revoked and rotated; an operator key names its operator; the limiter
// refuses an address past its share of connections or failures, and forgets it after the
// window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "core/errores.h"
#include "hub/almacen_hub.h"
#include "hub/claves_hub.h"
#include "hub/limitador_hub.h"
#include "hub/registro_sitios.h"
#include "support/cluster_pg.h"
#include "support/fakes.h"

using namespace hub;

// Each of 50 keys is 43 characters of letters, digits, '-' and '_', and no two of them are equal.
TEST(ClavesHub, AleatoriasYGuardadasSoloComoHashConSal) {
  QSet<QString> vistas;
  for (int i = 0; i < 50; ++i) {
    const QString c = nuevaClave();
    EXPECT_EQ(c.size(), 43);
    for (QChar ch : c) EXPECT_TRUE(ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_')) << c.toStdString();
    vistas.insert(c);
  }
  EXPECT_EQ(vistas.size(), 50);

  const QString clave = nuevaClave();
  const QString h1 = hashClave(clave), h2 = hashClave(clave);
  EXPECT_TRUE(h1.startsWith(QLatin1String("$argon2id$")));
  // The same key hashed twice gives different strings, yet both verify it.
  EXPECT_NE(h1, h2);  // salted
  EXPECT_FALSE(h1.contains(clave));
  EXPECT_TRUE(verificarClave(clave, h1));
  EXPECT_TRUE(verificarClave(clave, h2));
  // A key one character short, an empty key, an empty hash and a malformed argon2id string all
  // fail.
  EXPECT_FALSE(verificarClave(clave.left(42), h1));
  EXPECT_FALSE(verificarClave(QString(), h1));
  EXPECT_FALSE(verificarClave(clave, QString()));
  EXPECT_FALSE(verificarClave(clave, QStringLiteral("$argon2id$v=19$m=1,t=1,p=1$roto")));

  // The memory of checked keys is found by the stored hash: a new hash is checked again.
  VerificadorClaves v;
  // The second call with the same key and hash is answered from the verifier's memory.
  EXPECT_TRUE(v.verificar(clave, h1));
  EXPECT_TRUE(v.verificar(clave, h1));
  // Memory does not pass a wrong key against a remembered hash, and a hash it has not seen is
  // checked in full.
  EXPECT_FALSE(v.verificar(QStringLiteral("otra"), h1));
  EXPECT_FALSE(v.verificar(clave, hashClave(QStringLiteral("otra"))));
  EXPECT_FALSE(v.verificar(clave, QString()));
}

// The register behaves the same in the SQLite file and in a PostgreSQL database.
class RegistroDeSitios : public ::testing::TestWithParam<const char*> {
 protected:
  // By default the register lives in a SQLite file in the temporary directory. For the
  // "postgresql" parameter a shared cluster gives a fresh database, and the test fails with the
  // reason if none is available. `registro_` points into `almacen_` and is valid only while it
  // lives.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QString destino = dir_.filePath(QStringLiteral("hub.sqlite"));
    if (QLatin1String(GetParam()) == QLatin1String("postgresql")) {
      QString motivo;
      prueba::ClusterPG* pg = prueba::ClusterPG::compartido(&motivo);
      ASSERT_NE(pg, nullptr) << motivo.toStdString();
      destino = pg->crearBase(&motivo);
      ASSERT_FALSE(destino.isEmpty()) << motivo.toStdString();
    }
    almacen_ = abrirAlmacenHub(destino, avisos_);
    registro_ = &almacen_->registro();
  }
  QTemporaryDir dir_;
  AvisosDePrueba avisos_;
  // Declared after `dir_` and `avisos_`, so it is destroyed first, before the directory holding
  // its file is removed.
  std::unique_ptr<AlmacenHub> almacen_;
  RegistroSitios* registro_ = nullptr;
};

TEST_P(RegistroDeSitios, AltaRevocacionYRotacion) {
  EXPECT_FALSE(registro_->haySitios());
  // On an empty register the combined read reports no sites at all.
  EXPECT_FALSE(registro_->consultarSitio(QStringLiteral("000000004200001")).haySitios);
  qint64 id = 0;
  // The site id pads the client code to 10 digits and the branch to 5: "42" and "1" give
  // "000000004200001".
  const QString clave = registro_->agregarSitio(QStringLiteral("42"), QStringLiteral("1"), QStringLiteral("La Esquina"), &id);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(registro_->haySitios());
  auto s = registro_->buscarSitio(QStringLiteral("000000004200001"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nombre, QStringLiteral("La Esquina"));
  EXPECT_TRUE(verificarClave(clave, s->clave));
  EXPECT_FALSE(s->revocado);
  // The key itself is stored nowhere (the database and its write-ahead log).
  for (const QString& nombre : QDir(dir_.path()).entryList(QDir::Files)) {
    // Every file in the directory is scanned, the database and its write-ahead log. With
    // PostgreSQL the directory stays empty and nothing is read.
    QFile archivo(dir_.filePath(nombre));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_FALSE(archivo.readAll().contains(clave.toLatin1())) << nombre.toStdString();
  }

  struct Caso {
    const char* nombre;
    QString cliente, sucursal;
  };
  // "0000000042" with "00001" pads to the id already registered, so it is refused as a duplicate.
  // The others have a non-digit client, an all-zero client, and a branch longer than 5 digits.
  const Caso malos[] = {{"same site again", QStringLiteral("0000000042"), QStringLiteral("00001")},
                        {"bad client code", QStringLiteral("42-A"), QStringLiteral("1")},
                        {"client code of zeros", QStringLiteral("0"), QStringLiteral("1")},
                        {"branch too long", QStringLiteral("42"), QStringLiteral("123456")}};
  for (const Caso& c : malos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_THROW(registro_->agregarSitio(c.cliente, c.sucursal, QString()), ErrorVB);
  }
  // None of the refused additions left a row behind.
  EXPECT_EQ(registro_->sitios().size(), 1);

  // Revoking keeps the site's row but empties its hash, so `haySitios` stays true. An unknown id
  // gives false instead of throwing.
  EXPECT_TRUE(registro_->revocarSitio(id));
  EXPECT_FALSE(registro_->revocarSitio(id + 100));
  s = registro_->buscarSitio(QStringLiteral("000000004200001"));
  EXPECT_TRUE(s->revocado);
  EXPECT_TRUE(s->clave.isEmpty());
  EXPECT_TRUE(registro_->haySitios());

  // Rotation issues a new key, clears the revocation, and makes the old key fail. An unknown id
  // throws.
  const QString nueva = registro_->rotarSitio(id);
  EXPECT_NE(nueva, clave);
  s = registro_->buscarSitio(QStringLiteral("000000004200001"));
  EXPECT_FALSE(s->revocado);
  EXPECT_TRUE(verificarClave(nueva, s->clave));
  EXPECT_FALSE(verificarClave(clave, s->clave));
  EXPECT_THROW(registro_->rotarSitio(id + 100), ErrorVB);
}

TEST_P(RegistroDeSitios, ClaveDeOperadorNombraSuOperador) {
  qint64 id = 0;
  const QString clave = registro_->agregarOperador(QStringLiteral("Call center"), &id);
  // The key begins with the operator id and a dot, so lookup can find the row by that id and then
  // verify the whole key. A missing dot, a non-numeric, unknown or negative id, or quoted SQL text
  // all find no operator.
  ASSERT_TRUE(clave.startsWith(QString::number(id) + QLatin1Char('.')));
  auto op = registro_->operadorDeClave(clave);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->nombre, QStringLiteral("Call center"));
  EXPECT_TRUE(verificarClave(clave, op->clave));
  for (const QString& mala : {QString(), QStringLiteral("sin-punto"), QStringLiteral("x.abc"), QStringLiteral("99.abc"),
                              QStringLiteral("-1.abc"), QStringLiteral("1' OR '1'='1.x")})
    EXPECT_FALSE(registro_->operadorDeClave(mala)) << mala.toStdString();
  // A revoked operator no longer answers to its key but is still listed, marked revoked.
  EXPECT_TRUE(registro_->revocarOperador(id));
  EXPECT_FALSE(registro_->operadorDeClave(clave));
  EXPECT_EQ(registro_->operadores().size(), 1);
  EXPECT_TRUE(registro_->operadores()[0].revocado);
}

TEST_P(RegistroDeSitios, AnotacionesDelSitio) {
  registro_->agregarSitio(QStringLiteral("42"), QStringLiteral("1"), QString());
  const QString id = QStringLiteral("000000004200001");
  registro_->anotarPeticion(id, QStringLiteral("127.0.0.1"));
  registro_->anotarError(id, QStringLiteral("it's 100% broken"));
  registro_->anotarEntrega(id, 7);
  registro_->anotarEntrega(id, 5);  // an older delivery does not move it back
  const auto s = registro_->buscarSitio(id);
  EXPECT_EQ(s->ultimaDireccion, QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(s->ultimaPeticion.isEmpty());
  // The error is stored with a prefix and a space ahead of the message.
  EXPECT_TRUE(s->ultimoError.endsWith(QLatin1String(" it's 100% broken")));
  EXPECT_EQ(s->ultimoEntregado, 7);

  // Several sites' notes in one unit, as a hub writes them; an older note (another hub's,
  // written late) takes nothing back.
  registro_->agregarSitio(QStringLiteral("42"), QStringLiteral("2"), QString());
  const QString otro = QStringLiteral("000000004200002");
  registro_->anotarVistos({{id.toLower(), QStringLiteral("2999-01-01T00:00:00Z"), QStringLiteral("10.0.0.9"), 9},
                           {otro, QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("10.0.0.2"), 0}});
  registro_->anotarVistos({{id, QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("10.0.0.1"), 8}});
  const auto a = registro_->buscarSitio(id);
  EXPECT_EQ(a->ultimaPeticion, QStringLiteral("2999-01-01T00:00:00Z"));
  EXPECT_EQ(a->ultimaDireccion, QStringLiteral("10.0.0.9"));
  EXPECT_EQ(a->ultimoEntregado, 9);
  const auto b = registro_->buscarSitio(otro);
  EXPECT_EQ(b->ultimaDireccion, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(b->ultimoEntregado, 0);

  // One read gives what buscarSitio and haySitios give.
  for (const QString& sitio : {id, otro.toLower(), QStringLiteral("000000004200003")}) {
    const auto c = registro_->consultarSitio(sitio);
    const auto esperado = registro_->buscarSitio(sitio);
    EXPECT_TRUE(c.haySitios);
    ASSERT_EQ(c.sitio.has_value(), esperado.has_value()) << sitio.toStdString();
    if (esperado) {
      EXPECT_EQ(c.sitio->id, esperado->id);
      EXPECT_EQ(c.sitio->clave, esperado->clave);
      EXPECT_EQ(c.sitio->ultimoEntregado, esperado->ultimoEntregado);
      EXPECT_EQ(c.sitio->ultimaPeticion, esperado->ultimaPeticion);
    }
  }
}

// Each test runs once per engine, named by the parameter text.
INSTANTIATE_TEST_SUITE_P(Motores, RegistroDeSitios, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(LimitadorHub, ConexionesYFallosPorDireccion) {
  qint64 ahora = 0;
  // Limits are 2 open connections and 3 failures per address within a 1000-unit window. The clock
  // is the captured `ahora`, so the test moves time by hand.
  LimitadorHub l({/*conexiones*/ 2, /*fallos*/ 3, /*ventana*/ 1000}, [&ahora] { return ahora; });
  const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
  EXPECT_TRUE(l.abrirConexion(a));
  EXPECT_TRUE(l.abrirConexion(a));
  EXPECT_FALSE(l.abrirConexion(a));
  EXPECT_TRUE(l.abrirConexion(b));  // another address is not held back
  l.cerrarConexion(a);
  EXPECT_TRUE(l.abrirConexion(a));
  EXPECT_EQ(l.conexiones(a), 2);

  // The third failure blocks the address. At 999 it is still blocked, and at 1000 the window has
  // passed. A new failure then opens a fresh window with a count of 1, below 3.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(l.bloqueada(a));
    l.registrarFallo(a);
  }
  EXPECT_TRUE(l.bloqueada(a));
  EXPECT_FALSE(l.bloqueada(b));
  ahora = 999;
  EXPECT_TRUE(l.bloqueada(a));
  ahora = 1000;
  EXPECT_FALSE(l.bloqueada(a));
  l.registrarFallo(a);
  EXPECT_FALSE(l.bloqueada(a));  // a fresh window
}

TEST(LimitadorHub, MemoriaAcotadaAnteMuchasDirecciones) {
  qint64 ahora = 0;
  // One failure blocks and the window never expires here, so only eviction can unblock. Each
  // address fails at a later time, numbered in hex, until 500 more than the capacity have been
  // seen.
  LimitadorHub l({1, 1, 1000000}, [&ahora] { return ahora; });
  for (int i = 0; i < LimitadorHub::kDireccionesMaximas + 500; ++i) {
    ahora = i;
    l.registrarFallo(QStringLiteral("fd00::%1").arg(i, 0, 16));
  }
  // The newest are remembered, the oldest gave way.
  EXPECT_TRUE(l.bloqueada(QStringLiteral("fd00::%1").arg(LimitadorHub::kDireccionesMaximas + 499, 0, 16)));
  // The first address, the oldest, was dropped to keep memory bounded, so it is no longer blocked.
  EXPECT_FALSE(l.bloqueada(QStringLiteral("fd00::0")));
}
