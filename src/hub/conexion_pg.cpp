#include "hub/conexion_pg.h"

#include <libpq-fe.h>

#include <QRegularExpression>

#include "core/errores.h"

namespace hub {

namespace {

// ErrorVB numbers for the server's failures: the SQLSTATE class decides what the caller sees.
constexpr int kErrorPostgres = 3146;  // the runtime's "ODBC call failed", as ADO reports it

}  // namespace

void ResultadoPG::Liberar::operator()(pg_result* r) const { PQclear(r); }

ResultadoPG::ResultadoPG(pg_result* r) : r_(r) {}

int ResultadoPG::filas() const { return PQntuples(r_.get()); }

bool ResultadoPG::nulo(int fila, int columna) const { return PQgetisnull(r_.get(), fila, columna) != 0; }

QString ResultadoPG::texto(int fila, int columna) const {
  if (nulo(fila, columna)) return {};
  return QString::fromUtf8(PQgetvalue(r_.get(), fila, columna), PQgetlength(r_.get(), fila, columna));
}

qint64 ResultadoPG::entero(int fila, int columna) const { return QByteArray(PQgetvalue(r_.get(), fila, columna)).toLongLong(); }

int ResultadoPG::afectadas() const { return QByteArray(PQcmdTuples(r_.get())).toInt(); }

ConexionPG::ConexionPG(const QString& uri) : uri_(uri) { asegurarConexion(); }

ConexionPG::~ConexionPG() {
  if (conn_) PQfinish(conn_);
}

QString ConexionPG::sinClave(const QString& uri) {
  static const QRegularExpression clave(QStringLiteral("^(postgres(?:ql)?://[^:@/]*):[^@/]*@"));
  QString s = uri;
  s.replace(clave, QStringLiteral("\\1:***@"));
  static const QRegularExpression parametro(QStringLiteral("(password=)[^&\\s]*"));
  s.replace(parametro, QStringLiteral("\\1***"));
  return s;
}

QString ConexionPG::arreglo(const QStringList& textos) {
  qsizetype largo = 2;
  for (const QString& t : textos) largo += t.size() + 3;
  QString s;
  s.reserve(largo);
  s += QLatin1Char('{');
  for (qsizetype i = 0; i < textos.size(); ++i) {
    if (i > 0) s += QLatin1Char(',');
    s += QLatin1Char('"');
    for (QChar c : textos[i]) {
      if (c == QLatin1Char('"') || c == QLatin1Char('\\')) s += QLatin1Char('\\');
      s += c;
    }
    s += QLatin1Char('"');
  }
  s += QLatin1Char('}');
  return s;
}

void ConexionPG::asegurarConexion() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
  if (conn_) {
    PQfinish(conn_);
    conn_ = nullptr;
    preparadas_.clear();
  }
  conn_ = PQconnectdb(uri_.toUtf8().constData());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    const QString mensaje = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("out of memory");
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    errores::lanzar(kErrorPostgres, QStringLiteral("Cannot connect to %1: %2").arg(sinClave(uri_), mensaje));
  }
  PQsetClientEncoding(conn_, "UTF8");
  // Warnings (such as a NOTICE from IF NOT EXISTS) are not errors: keep them off stderr.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

void ConexionPG::fallar(const QString& que, pg_result* r) {
  QString mensaje = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : QString();
  if (mensaje.isEmpty()) mensaje = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
  const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const QString sqlstate = estado ? QString::fromLatin1(estado) : QString();
  PQclear(r);
  errores::lanzar(kErrorPostgres, QStringLiteral("PostgreSQL %1%2: %3")
                                      .arg(que, sqlstate.isEmpty() ? QString() : QStringLiteral(" (SQLSTATE %1)").arg(sqlstate), mensaje));
}

ResultadoPG ConexionPG::ejecutar(const QString& sql, const std::vector<QString>& parametros) {
  // Inside a transaction a lost connection must fail the statement: a new connection would
  // run the rest of the work outside the transaction.
  if (!enTransaccion_) asegurarConexion();
  auto it = preparadas_.find(sql);
  if (it == preparadas_.end()) {
    const std::string nombre = "s" + std::to_string(preparadas_.size() + 1);
    pg_result* r = PQprepare(conn_, nombre.c_str(), sql.toUtf8().constData(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) fallar(QStringLiteral("cannot prepare \"%1\"").arg(sql.left(60)), r);
    PQclear(r);
    it = preparadas_.emplace(sql, nombre).first;
  }
  std::vector<QByteArray> valores;
  valores.reserve(parametros.size());
  std::vector<const char*> punteros;
  punteros.reserve(parametros.size());
  for (const QString& p : parametros) {
    // Parameters travel as C strings, and PostgreSQL's text cannot hold U+0000 anyway:
    // refused, never cut at it.
    if (p.contains(QChar(0)))
      errores::lanzar(kErrorPostgres, QStringLiteral("PostgreSQL cannot store the character U+0000 (in \"%1\")")
                                          .arg(QString(p.left(60)).replace(QChar(0), QStringLiteral("\\u0000"))));
    valores.push_back(p.toUtf8());
    punteros.push_back(p.isNull() ? nullptr : valores.back().constData());
  }
  pg_result* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(punteros.size()), punteros.data(), nullptr,
                                nullptr, 0);
  const ExecStatusType estado = PQresultStatus(r);
  if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) fallar(QStringLiteral("statement failed"), r);
  return ResultadoPG(r);
}

void ConexionPG::ejecutarTexto(const QString& sql) {
  // Inside a transaction a lost connection must fail the statement: a new connection would
  // run the rest of the work outside the transaction.
  if (!enTransaccion_) asegurarConexion();
  pg_result* r = PQexec(conn_, sql.toUtf8().constData());
  const ExecStatusType estado = PQresultStatus(r);
  if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) fallar(QStringLiteral("statement failed"), r);
  PQclear(r);
}

}  // namespace hub
