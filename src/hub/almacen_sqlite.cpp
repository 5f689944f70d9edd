#include "hub/almacen_sqlite.h"

#include <QDateTime>
#include <QFileInfo>
#include <cstdio>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/conexion.h"
#include "db/dao_conexion.h"
#include "db/puntos_control.h"
#include "hub/registro_sitios_sqlite.h"

namespace hub {

namespace {

// The schema's history: step n brings a database from version n to n + 1. Steps are only
// ever appended; a database made before versions were kept has its tables and version 0.
const char* const kMigraciones[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS REGISTROS (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Remitente TEXT NOT NULL COLLATE NOCASE,
  idRemitente TEXT NOT NULL,
  Pendiente INTEGER NOT NULL,
  Recibido TEXT NOT NULL,
  Servicio TEXT, Tabla TEXT, Origen TEXT COLLATE NOCASE, Destino TEXT COLLATE NOCASE, Funcion TEXT, Enviado TEXT,
  Campo1 TEXT, Campo2 TEXT, Campo3 TEXT, Campo4 TEXT, Campo5 TEXT, Campo6 TEXT, Campo7 TEXT, Campo8 TEXT,
  Campo9 TEXT, Campo10 TEXT, Campo11 TEXT, Campo12 TEXT, Campo13 TEXT, Campo14 TEXT, Campo15 TEXT,
  Campo16 TEXT, Campo17 TEXT, Campo18 TEXT, Campo19 TEXT, Campo20 TEXT, Campo21 TEXT, Campo22 TEXT,
  Campo23 TEXT, Campo24 TEXT, Campo25 TEXT, Campo26 TEXT, Campo27 TEXT, Campo28 TEXT, Campo29 TEXT,
  Campo30 TEXT, Campo31 TEXT, Campo32 TEXT, Campo33 TEXT, Campo34 TEXT, Campo35 TEXT, Campo36 TEXT,
  Campo37 TEXT, Campo38 TEXT, Campo39 TEXT, Campo40 TEXT
);
CREATE INDEX IF NOT EXISTS REGISTROS_PENDIENTES ON REGISTROS (Destino, id) WHERE Pendiente = 1;
CREATE TABLE IF NOT EXISTS RECIBIDOS (
  Remitente TEXT NOT NULL COLLATE NOCASE,
  idRemitente TEXT NOT NULL,
  Huella TEXT NOT NULL,
  idHub INTEGER NOT NULL,
  PRIMARY KEY (Remitente, idRemitente)
) WITHOUT ROWID;
)sql",
    // 2: the register of sites (keys as Argon2id hashes) and operators.
    R"sql(
CREATE TABLE IF NOT EXISTS SITIOS (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  idSyA TEXT NOT NULL UNIQUE COLLATE NOCASE,
  Nombre TEXT NOT NULL DEFAULT '',
  Clave TEXT NOT NULL DEFAULT '',
  Revocado INTEGER NOT NULL DEFAULT 0,
  Creado TEXT NOT NULL,
  UltimaPeticion TEXT NOT NULL DEFAULT '',
  UltimaDireccion TEXT NOT NULL DEFAULT '',
  UltimoError TEXT NOT NULL DEFAULT '',
  UltimoEntregado INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS OPERADORES (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Nombre TEXT NOT NULL DEFAULT '',
  Clave TEXT NOT NULL DEFAULT '',
  Revocado INTEGER NOT NULL DEFAULT 0,
  Creado TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS REGISTROS_REMITENTE ON REGISTROS (Remitente, Recibido);
)sql",
};
// This is the user_version of an up-to-date file: 2 with the steps shown. The steps use IF NOT
// EXISTS so that a version-0 file that already has its tables can run them without error.
constexpr int kVersiones = static_cast<int>(std::size(kMigraciones));

class TransaccionSQLite : public AlmacenHub::Transaccion {
 public:
  explicit TransaccionSQLite(DAO_Conexion& dao) : t_(dao) {}
  void confirmar() override { t_.commit(); }

 private:
  ::Transaccion t_;
};

}  // namespace

// migrar runs before the DAO connects, so the DAO never opens a file without tables. migrar's own
// connection is closed by the time it returns.
AlmacenSQLite::AlmacenSQLite(const QString& ruta, Avisos& avisos) : ruta_(ruta) {
  migrar();
  dao_ = std::make_unique<DAO_Conexion>(avisos);
  dao_->setDataFile(ruta);
  dao_->conectar();
  // The hub's texts are site identifiers and hashes, compared as stored.
  dao_->conexion().setPlegarTextos(false);
  registro_ = std::make_unique<RegistroSitiosSQLite>(*dao_);
  // Checkpoints apart: a request never waits for the copy of the log into the file.
  puntos_ = db::PuntosDeControl::abrir(QFileInfo(ruta).absoluteFilePath(), [](const QString& m) {
    std::fprintf(stderr, "tamsel-hub: %s\n", m.toUtf8().constData());
  });
  // Auto-checkpointing is switched off only when the checkpointer opened. If abrir returned
  // nothing, SQLite's default stays and commits copy the log themselves.
  if (puntos_) dao_->conexion().leerFilaNativa(QStringLiteral("PRAGMA wal_autocheckpoint=0"), {});
}

AlmacenSQLite::~AlmacenSQLite() {
  // The checkpoints stop first; closing the connection then checkpoints what is left.
  puntos_.reset();
}

int AlmacenSQLite::versionActual() { return kVersiones; }

// Opens or creates the file, applies the missing steps and records the version in a single
// transaction. Any database error is raised again with the file's name and its original code.
void AlmacenSQLite::migrar() {
  const QString archivo = QFileInfo(ruta_).absoluteFilePath();
  auto fallar = [&](int codigo, const QString& texto) {
    errores::lanzar(codigo, QStringLiteral("Cannot prepare the hub database %1: %2").arg(ruta_, texto));
  };
  std::unique_ptr<db::Conexion> c;
  int version = 0;
  try {
    // Creation can race with another hub. If crear fails but the file now exists, the other
    // process made it, and it is opened below.
    if (!QFileInfo::exists(archivo)) {
      try {
        c = db::Conexion::crear(archivo);
      } catch (const ErrorVB&) {
        if (!QFileInfo::exists(archivo)) throw;  // else another hub made it a moment ago
      }
    }
    if (!c) c = db::Conexion::abrir(archivo);
    c->setPlegarTextos(false);
    // IMMEDIATE: two programs opening the same file at once upgrade it once.
    c->empezar();
    const auto fila = c->leerFilaNativa(QStringLiteral("PRAGMA user_version"), {});
    version = fila.empty() ? 0 : static_cast<int>(fila[0].i);
    // For example, a file at version 1 runs only kMigraciones[1] and then sets user_version to 2.
    // A file already at 2 runs and writes nothing.
    if (version <= kVersiones) {
      for (int v = version; v < kVersiones; ++v) c->ejecutarGuion(QString::fromUtf8(kMigraciones[v]));
      if (version < kVersiones) c->ejecutarNativo(QStringLiteral("PRAGMA user_version = %1").arg(kVersiones), {});
      c->confirmar();
    } else {
      c->deshacer();
    }
  } catch (const ErrorVB& e) {
    // Rolls back only if a transaction is open, because the error may come from opening the file
    // before empezar.
    if (c && c->profundidad() > 0) c->deshacer();
    fallar(e.numero(), e.descripcion());
  }
  // This check sits outside the try, so the handler above does not catch it and wrap it a second
  // time.
  if (version > kVersiones)
    fallar(errores::kTiposIncompatibles,
           QStringLiteral("its schema version is %1, newer than the version %2 this tamsel-hub knows; "
                          "run a newer tamsel-hub (the database was left unchanged)")
               .arg(version)
               .arg(kVersiones));
}

int AlmacenSQLite::versionEsquema() {
  db::RecordsetPtr rs = dao_->consultaDatos(QStringLiteral("PRAGMA user_version"));
  return vb::CLng(rs->fieldValue(0));
}

std::unique_ptr<AlmacenHub::Transaccion> AlmacenSQLite::comenzar() { return std::make_unique<TransaccionSQLite>(*dao_); }

// Returns at most limite pending records, oldest id first. The limit goes into the text as a
// number; the site is bound as a parameter.
std::vector<RegistroPendiente> AlmacenSQLite::leerPendientes(const QString& sitio, int limite) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT TOP %1 * FROM REGISTROS WHERE Pendiente = 1 AND Destino = ? ORDER BY id").arg(limite),
      {sitio});
  // Each column's position is found by name once, so valores follows the order of nombresRegistro,
  // not the table's. A NULL column becomes a null QString.
  const QStringList& nombres = nombresRegistro();
  std::vector<int> indices;
  for (const QString& n : nombres) indices.push_back(rs->fieldIndex(n));
  const int indiceId = rs->fieldIndex(QStringLiteral("id"));
  std::vector<RegistroPendiente> filas;
  for (; !rs->eof(); rs->moveNext()) {
    RegistroPendiente p;
    p.id = rs->fieldValue(indiceId).aTexto().toLongLong();
    for (size_t i = 0; i < indices.size(); ++i) {
      const Variant v = rs->fieldValue(indices[i]);
      p.registro.valores[i] = v.esNulo() ? QString() : v.aTexto();
    }
    filas.push_back(std::move(p));
  }
  return filas;
}

qint64 AlmacenSQLite::guardar(const RegistroHub& r, const QString& remitente, const QString& idRemitente, bool pendiente) {
  // Four fixed columns, then one column and one ? for each register field, in the order the
  // binding below pushes them.
  static const QString sql = [] {
    QString columnas = QStringLiteral("Remitente, idRemitente, Pendiente, Recibido");
    QString marcas = QStringLiteral("?, ?, ?, ?");
    for (const QString& n : nombresRegistro()) {
      columnas += QStringLiteral(", ") + n;
      marcas += QStringLiteral(", ?");
    }
    return QStringLiteral("INSERT INTO REGISTROS (%1) VALUES (%2)").arg(columnas, marcas);
  }();
  Parametros p;
  p.reserve(4 + kCamposRegistro);
  p.push_back(remitente);
  p.push_back(idRemitente);
  p.push_back(static_cast<int32_t>(pendiente ? 1 : 0));
  // ISO text in UTC sorts in time order, which lets recibidosDesde compare Recibido as plain text.
  p.push_back(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  for (const QString& v : r.valores) p.push_back(v);
  dao_->comandoDatos(sql, p);
  return dao_->conexion().ultimoRowid();
}

std::optional<QString> AlmacenSQLite::huellaRecibida(const QString& sitio, const QString& idLocal) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT Huella FROM RECIBIDOS WHERE Remitente = ? AND idRemitente = ?"), {sitio, idLocal});
  if (DAO_Conexion::RsVacio(rs)) return std::nullopt;
  return rs->value(QStringLiteral("Huella")).aTexto();
}

// Returns a map from local id to fingerprint for the ids already received; ids not found are
// absent. An empty list runs no query.
QHash<QString, QString> AlmacenSQLite::huellasRecibidas(const QString& sitio, const QStringList& idsLocales) {
  // A few hundred at a time, well within SQLite's limit of parameters.
  constexpr qsizetype kPorConsulta = 500;
  QHash<QString, QString> huellas;
  // For example, 1200 ids make three queries, of 500, 500 and 200 ids, each with the site as its
  // first parameter.
  for (qsizetype inicio = 0; inicio < idsLocales.size(); inicio += kPorConsulta) {
    const QStringList parte = idsLocales.mid(inicio, kPorConsulta);
    Parametros p{sitio};
    QStringList marcas;
    for (const QString& id : parte) {
      p.push_back(id);
      marcas << QStringLiteral("?");
    }
    for (db::RecordsetPtr rs = dao_->consultaDatos(
             QStringLiteral("SELECT idRemitente, Huella FROM RECIBIDOS WHERE Remitente = ? AND idRemitente IN (%1)")
                 .arg(marcas.join(QStringLiteral(", "))),
             p);
         !DAO_Conexion::RsVacio(rs) && !rs->eof(); rs->moveNext())
      huellas.insert(rs->fieldValue(0).aTexto(), rs->fieldValue(1).aTexto());
  }
  return huellas;
}

// Both statements list their columns in the same order, so one parameter list serves either choice
// of conocido.
void AlmacenSQLite::anotarRecibido(const QString& sitio, const QString& idLocal, const QString& huella, qint64 idHub,
                                   bool conocido) {
  dao_->comandoDatos(conocido ? QStringLiteral("UPDATE RECIBIDOS SET Huella = ?, idHub = ? WHERE Remitente = ? AND idRemitente = ?")
                              : QStringLiteral("INSERT INTO RECIBIDOS (Huella, idHub, Remitente, idRemitente) VALUES (?, ?, ?, ?)"),
                     {huella, static_cast<int32_t>(idHub), sitio, idLocal});
}

bool AlmacenSQLite::aplicarAcuse(const QString& sitio, qint64 idHub) {
  // Only the addressee can take a record off its own pending list.
  return dao_->comandoDatos(QStringLiteral("DELETE FROM REGISTROS WHERE id = ? AND Destino = ? AND Pendiente = 1"),
                            {static_cast<int32_t>(idHub), sitio}) > 0;
}

// True when the id is still pending, but for another site.
bool AlmacenSQLite::pendienteParaOtro(const QString& sitio, qint64 idHub) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE id = ? AND Pendiente = 1 AND Destino <> ?"),
      {static_cast<int32_t>(idHub), sitio});
  return vb::CLng(rs->value(QStringLiteral("n"))) > 0;
}

int AlmacenSQLite::pendientes(const QString& sitio) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Pendiente = 1 AND Destino = ?"), {sitio});
  return vb::CLng(rs->value(QStringLiteral("n")));
}

// Counts sitio's pending records with id at most hastaId. For example, pending ids 4, 7 and 9 with
// hastaId 7 give 2.
int AlmacenSQLite::entregadosSinAcuse(const QString& sitio, qint64 hastaId) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Pendiente = 1 AND Destino = ? AND id <= ?"),
      {sitio, static_cast<int32_t>(hastaId)});
  return vb::CLng(rs->value(QStringLiteral("n")));
}

// Counts the records sitio sent at or after desdeUtc, compared as text, with the
// REGISTROS_REMITENTE index serving the query. desdeUtc needs guardar's ISO format for the order
// to follow time.
int AlmacenSQLite::recibidosDesde(const QString& sitio, const QString& desdeUtc) {
  db::RecordsetPtr rs = dao_->consultaDatos(
      QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Remitente = ? AND Recibido >= ?"), {sitio, desdeUtc});
  return vb::CLng(rs->value(QStringLiteral("n")));
}

RegistroSitios& AlmacenSQLite::registro() { return *registro_; }

int AlmacenSQLite::retenidosEnHub() {
  db::RecordsetPtr rs = dao_->consultaDatos(QStringLiteral("SELECT count(*) AS n FROM REGISTROS WHERE Pendiente = 0"));
  return vb::CLng(rs->value(QStringLiteral("n")));
}

}  // namespace hub
