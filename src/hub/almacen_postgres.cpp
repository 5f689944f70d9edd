/*
 * Keeps the hub's records and its ledger of received pairs in PostgreSQL, running AlmacenHub's
 * storage operations as parameterised SQL over one ConexionPG. Construction runs migrar, which
 * brings the schema to the last step of kMigraciones inside one locked transaction. TransaccionPG
 * turns nested comenzar calls into one real transaction plus numbered savepoints, and tracks the
 * depth in the store's nivel_. Every lookup by site compares through upper(), so identifiers match
 * without regard to case.
 */
#include "hub/almacen_postgres.h"

#include "core/errores.h"
#include "core/puertos.h"
#include "hub/conexion_pg.h"

namespace hub {

namespace {

// The schema's history: step n brings a database from version n to n + 1. Steps are only
// ever appended. Site identifiers compare without regard to case, as on SQLite: the keys
// hold them in capitals and the queries compare upper(Destino).
const char* const kMigraciones[] = {
    R"sql(
CREATE TABLE REGISTROS (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  Remitente TEXT NOT NULL,
  idRemitente TEXT NOT NULL,
  Pendiente SMALLINT NOT NULL,
  Recibido TIMESTAMPTZ NOT NULL DEFAULT now(),
  Servicio TEXT, Tabla TEXT, Origen TEXT, Destino TEXT, Funcion TEXT, Enviado TEXT,
  Campo1 TEXT, Campo2 TEXT, Campo3 TEXT, Campo4 TEXT, Campo5 TEXT, Campo6 TEXT, Campo7 TEXT, Campo8 TEXT,
  Campo9 TEXT, Campo10 TEXT, Campo11 TEXT, Campo12 TEXT, Campo13 TEXT, Campo14 TEXT, Campo15 TEXT,
  Campo16 TEXT, Campo17 TEXT, Campo18 TEXT, Campo19 TEXT, Campo20 TEXT, Campo21 TEXT, Campo22 TEXT,
  Campo23 TEXT, Campo24 TEXT, Campo25 TEXT, Campo26 TEXT, Campo27 TEXT, Campo28 TEXT, Campo29 TEXT,
  Campo30 TEXT, Campo31 TEXT, Campo32 TEXT, Campo33 TEXT, Campo34 TEXT, Campo35 TEXT, Campo36 TEXT,
  Campo37 TEXT, Campo38 TEXT, Campo39 TEXT, Campo40 TEXT
);
CREATE INDEX REGISTROS_PENDIENTES ON REGISTROS (upper(Destino), id) WHERE Pendiente = 1;
CREATE TABLE RECIBIDOS (
  Remitente TEXT NOT NULL,
  idRemitente TEXT NOT NULL,
  Huella TEXT NOT NULL,
  idHub BIGINT NOT NULL,
  PRIMARY KEY (Remitente, idRemitente)
);
)sql",
};
constexpr int kVersiones = static_cast<int>(std::size(kMigraciones));
// Held while the schema is checked and upgraded, so that hubs starting together upgrade once.
constexpr const char* kCerrojoEsquema = "SELECT pg_advisory_xact_lock(7411170001)";

// Register columns in nombresRegistro order, built once on first use. guardar's placeholders from
// $4 on and leerPendientes' result columns from 1 on both follow this same order.
const QString& columnasRegistro() {
  static const QString c = nombresRegistro().join(QStringLiteral(", "));
  return c;
}

}  // namespace

// Maps the store's depth onto SQL: depth 1 uses BEGIN, COMMIT and ROLLBACK, and depth n uses
// savepoint pn, so an inner failure undoes only its own work. Objects must end in the reverse
// order of their creation, because each sets nivel_ back to its own depth minus one.
class AlmacenPostgres::TransaccionPG : public AlmacenHub::Transaccion {
 public:
  explicit TransaccionPG(AlmacenPostgres& a) : a_(a), nivel_(a.nivel_ + 1) {
    a_.conn_->ejecutarTexto(nivel_ == 1 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT p%1").arg(nivel_));
    a_.nivel_ = nivel_;
    if (nivel_ == 1) a_.conn_->setEnTransaccion(true);
  }
  // An object dropped without confirmar rolls back. A savepoint is also released so its name can
  // be used again. A failure is reported, not thrown, because a destructor that throws during
  // unwinding ends the program.
  ~TransaccionPG() override {
    if (terminada_) return;
    try {
      terminar(nivel_ == 1 ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO SAVEPOINT p%1; RELEASE SAVEPOINT p%1").arg(nivel_));
    } catch (const ErrorVB& e) {
      a_.avisos_.escribirConsola(QStringLiteral("tamsel-hub: rollback failed: ") + e.descripcion());
    }
  }
  void confirmar() override {
    terminar(nivel_ == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT p%1").arg(nivel_));
  }

 private:
  // The object is marked finished and the depth restored before the SQL runs. If the statement
  // throws, the destructor then tries no second rollback, and the store's depth already matches
  // the enclosing level.
  void terminar(const QString& sql) {
    terminada_ = true;
    a_.nivel_ = nivel_ - 1;
    if (nivel_ == 1) a_.conn_->setEnTransaccion(false);
    a_.conn_->ejecutarTexto(sql);
  }
  AlmacenPostgres& a_;
  int nivel_;
  bool terminada_ = false;
};

AlmacenPostgres::AlmacenPostgres(const QString& uri, Avisos& avisos)
    : uri_(uri), avisos_(avisos), conn_(std::make_unique<ConexionPG>(uri)) {
  migrar();
}

AlmacenPostgres::~AlmacenPostgres() = default;

int AlmacenPostgres::versionActual() { return kVersiones; }

QString AlmacenPostgres::descripcion() const { return ConexionPG::sinClave(uri_); }

// Everything runs in one transaction that holds the advisory lock, and the lock is freed at commit
// or rollback. A second hub starting at the same moment waits here, then reads the upgraded
// version.
void AlmacenPostgres::migrar() {
  TransaccionPG t(*this);
  conn_->ejecutar(QString::fromLatin1(kCerrojoEsquema));
  int version = 0;
  // to_regclass yields NULL for a missing table, so a new database reads as version 0. The name is
  // written in lower case because unquoted identifiers such as ESQUEMA_HUB fold to lower case.
  if (!conn_->ejecutar(QStringLiteral("SELECT to_regclass('esquema_hub')")).nulo(0, 0))
    version = static_cast<int>(conn_->ejecutar(QStringLiteral("SELECT max(Version) FROM ESQUEMA_HUB")).entero(0, 0));
  if (version > kVersiones)
    errores::lanzar(errores::kTiposIncompatibles,
                    QStringLiteral("Cannot prepare the hub database %1: its schema version is %2, newer than the version %3 "
                                   "this tamsel-hub knows; run a newer tamsel-hub (the database was left unchanged)")
                        .arg(descripcion())
                        .arg(version)
                        .arg(kVersiones));
  // Committing still matters when nothing changes: it ends the transaction and frees the lock.
  if (version == kVersiones) {
    t.confirmar();
    return;
  }
  if (version == 0) conn_->ejecutarTexto(QStringLiteral("CREATE TABLE ESQUEMA_HUB (Version INTEGER NOT NULL)"));
  // Applies each missing step in order. For example, version 0 with the single step shown runs
  // only kMigraciones[0].
  for (int v = version; v < kVersiones; ++v) conn_->ejecutarTexto(QString::fromUtf8(kMigraciones[v]));
  // Replaces the row rather than adding one, so the table keeps a single row for versionEsquema to
  // read.
  conn_->ejecutarTexto(QStringLiteral("DELETE FROM ESQUEMA_HUB; INSERT INTO ESQUEMA_HUB (Version) VALUES (%1)").arg(kVersiones));
  t.confirmar();
}

int AlmacenPostgres::versionEsquema() {
  return static_cast<int>(conn_->ejecutar(QStringLiteral("SELECT max(Version) FROM ESQUEMA_HUB")).entero(0, 0));
}

std::unique_ptr<AlmacenHub::Transaccion> AlmacenPostgres::comenzar() { return std::make_unique<TransaccionPG>(*this); }

std::vector<RegistroPendiente> AlmacenPostgres::leerPendientes(const QString& sitio, int limite) {
  // SKIP LOCKED leaves out a record whose acknowledgement another hub is committing right
  // now: once acknowledged, a record is never handed out again.
  const ResultadoPG r = conn_->ejecutar(
      QStringLiteral("SELECT id, %1 FROM REGISTROS WHERE Pendiente = 1 AND upper(Destino) = upper($1) ORDER BY id LIMIT $2 "
                     "FOR SHARE SKIP LOCKED")
          .arg(columnasRegistro()),
      {sitio, QString::number(limite)});
  std::vector<RegistroPendiente> filas(static_cast<size_t>(r.filas()));
  for (int f = 0; f < r.filas(); ++f) {
    filas[f].id = r.entero(f, 0);
    for (int c = 0; c < kCamposRegistro; ++c) filas[f].registro.valores[c] = r.texto(f, c + 1);
  }
  return filas;
}

qint64 AlmacenPostgres::guardar(const RegistroHub& r, const QString& remitente, const QString& idRemitente, bool pendiente) {
  // remitente, idRemitente and Pendiente take $1 to $3, and register field i takes $(i + 4).
  // Recibido is left to its default, now().
  static const QString sql = [] {
    QString marcas = QStringLiteral("$1, $2, $3");
    for (int i = 0; i < kCamposRegistro; ++i) marcas += QStringLiteral(", $%1").arg(i + 4);
    return QStringLiteral("INSERT INTO REGISTROS (Remitente, idRemitente, Pendiente, %1) VALUES (%2) RETURNING id")
        .arg(columnasRegistro(), marcas);
  }();
  std::vector<QString> p;
  p.reserve(3 + kCamposRegistro);
  p.push_back(remitente.isNull() ? QStringLiteral("") : remitente);
  p.push_back(idRemitente.isNull() ? QStringLiteral("") : idRemitente);
  p.push_back(pendiente ? QStringLiteral("1") : QStringLiteral("0"));
  for (const QString& v : r.valores) p.push_back(v.isNull() ? QStringLiteral("") : v);
  return conn_->ejecutar(sql, p).entero(0, 0);
}

// Returns nullopt when the pair is unknown. The FOR UPDATE lock only lasts while an enclosing
// transaction is open.
std::optional<QString> AlmacenPostgres::huellaRecibida(const QString& sitio, const QString& idLocal) {
  // FOR UPDATE: a second hub taking the same pair waits here and then sees this one's work.
  const ResultadoPG r = conn_->ejecutar(
      QStringLiteral("SELECT Huella FROM RECIBIDOS WHERE Remitente = upper($1) AND idRemitente = $2 FOR UPDATE"), {sitio, idLocal});
  if (r.filas() == 0) return std::nullopt;
  return r.texto(0, 0);
}

void AlmacenPostgres::anotarRecibido(const QString& sitio, const QString& idLocal, const QString& huella, qint64 idHub,
                                     bool conocido) {
  // A plain INSERT: if another hub took the pair meanwhile, the key refuses this one and the
  // element's savepoint undoes the record stored for it.
  conn_->ejecutar(conocido ? QStringLiteral("UPDATE RECIBIDOS SET Huella = $3, idHub = $4 WHERE Remitente = upper($1) AND idRemitente = $2")
                           : QStringLiteral("INSERT INTO RECIBIDOS (Remitente, idRemitente, Huella, idHub) VALUES (upper($1), $2, $3, $4)"),
                  {sitio, idLocal, huella, QString::number(idHub)});
}

// Returns true only when the id was still pending and addressed to sitio. An id already removed,
// or one meant for another site, deletes nothing and gives false.
bool AlmacenPostgres::aplicarAcuse(const QString& sitio, qint64 idHub) {
  return conn_->ejecutar(QStringLiteral("DELETE FROM REGISTROS WHERE id = $1 AND Pendiente = 1 AND upper(Destino) = upper($2)"),
                         {QString::number(idHub), sitio})
             .afectadas() > 0;
}

// Tells an id pending for some other site apart from one that is gone; aplicarAcuse answers false
// in both cases.
bool AlmacenPostgres::pendienteParaOtro(const QString& sitio, qint64 idHub) {
  return conn_->ejecutar(QStringLiteral("SELECT count(*) FROM REGISTROS WHERE id = $1 AND Pendiente = 1 AND upper(Destino) <> upper($2)"),
                         {QString::number(idHub), sitio})
             .entero(0, 0) > 0;
}

int AlmacenPostgres::pendientes(const QString& sitio) {
  return static_cast<int>(
      conn_->ejecutar(QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 1 AND upper(Destino) = upper($1)"), {sitio}).entero(0, 0));
}

int AlmacenPostgres::retenidosEnHub() {
  return static_cast<int>(conn_->ejecutar(QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 0")).entero(0, 0));
}

}  // namespace hub
