/*
 * Runs the programs under test as real processes for end-to-end tests. esperar polls a condition
 * while Qt events run. Proceso writes a child's merged output to a log file and scans it for
 * lines. EntornoE2E starts hubs and site agents inside a temporary folder and runs one-shot
 * tamsel-hub and tamsel-sync commands. The output of replaced or failed processes is kept in
 * salidasAnteriores_, so diagnostico() can report it alongside the live ones. The free functions
 * at the end open a SQLite file on each call to read one value or run statements.
 */
#include "entorno_e2e.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "core/errores.h"
#include "hub/conexion_pg.h"

namespace e2e {

namespace {

// esperar uses this both for its event slice and for its sleep, so a poll repeats roughly every 10
// to 20 ms.
constexpr int kPasoSondeoMs = 10;

QString colaDe(const QString& texto, int caracteres) {
  // Example: a 5000-character log with caracteres 3000 becomes "..." plus its last 3000
  // characters.
  return texto.size() <= caracteres ? texto : QStringLiteral("...") + texto.right(caracteres);
}

}  // namespace

QString carpetaBinarios() {
  // The environment variable wins over the compile-time folder and over the guess from the test
  // program's location.
  const QByteArray env = qgetenv("TAMSEL_BIN_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
#ifdef TAMSEL_BINARY_DIR
  return QStringLiteral(TAMSEL_BINARY_DIR);
#else
  // A program of the build folder or of one of its subfolders.
  const QDir aqui(QCoreApplication::applicationDirPath());
  // If tamsel-hub sits next to the test program, that folder is used; otherwise its parent is.
  return QFileInfo::exists(aqui.filePath(QStringLiteral("tamsel-hub"))) ? aqui.path() : aqui.filePath(QStringLiteral(".."));
#endif
}

bool esperar(const std::function<bool()>& cond, int plazoMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (cond()) return true;
    // cond is checked before the deadline, so a plazoMs of 0 still succeeds when the condition
    // already holds.
    if (t.elapsed() > plazoMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPasoSondeoMs);
    QThread::msleep(kPasoSondeoMs);
  }
}

// Processes write their output to a file, so that a chatty agent never blocks on a full
// pipe and the output survives the test for diagnostics.
Proceso::Proceso(const QString& programa, const QStringList& argumentos, const QString& registro)
    : programa_(programa), argumentos_(argumentos), registro_(registro) {}

Proceso::~Proceso() {
  if (corriendo()) matar();
}

bool Proceso::iniciar(int plazoMs) {
  // Removing the old log makes the file hold only this start's output.
  QFile::remove(registro_);
  proceso_.setProcessChannelMode(QProcess::MergedChannels);
  proceso_.setStandardOutputFile(registro_);
  proceso_.setProgram(programa_);
  proceso_.setArguments(argumentos_);
  proceso_.start();
  return proceso_.waitForStarted(plazoMs);
}

QString Proceso::salida() {
  QFile f(registro_);
  // If the file cannot be opened, the text from the last successful read is returned.
  if (f.open(QIODevice::ReadOnly)) salida_ = QString::fromLocal8Bit(f.readAll());
  return salida_;
}

QString Proceso::esperarLinea(const QString& texto, int plazoMs) {
  QString linea;
  esperar(
      [&] {
        const QString s = salida();
        // Searching from leido_ means each call finds a later line, so the same text can be waited
        // for again.
        const qsizetype i = s.indexOf(texto, leido_);
        // A process that has exited ends the wait early, and an empty line is returned.
        if (i < 0) return !corriendo();
        // For a match on the first line, lastIndexOf gives -1, so inicio becomes 0.
        const qsizetype inicio = s.lastIndexOf(QLatin1Char('\n'), i) + 1;
        qsizetype fin = s.indexOf(QLatin1Char('\n'), i);
        if (fin < 0) return false;  // the line is still being written
        linea = s.mid(inicio, fin - inicio).trimmed();
        // Moves past the returned line so the next search starts after it.
        leido_ = fin + 1;
        return true;
      },
      plazoMs);
  return linea;
}

void Proceso::matar() {
  if (proceso_.state() == QProcess::NotRunning) return;
  proceso_.kill();
  // Waits so the process has exited before the call returns.
  proceso_.waitForFinished(10000);
}

bool Proceso::terminar(int plazoMs) {
  if (proceso_.state() == QProcess::NotRunning) return true;
  proceso_.terminate();
  // A process that has not exited within plazoMs of the terminate request is killed, and false
  // reports that.
  if (proceso_.waitForFinished(plazoMs)) return true;
  matar();
  return false;
}

bool Proceso::corriendo() const { return proceso_.state() != QProcess::NotRunning; }

QString Proceso::descripcion() const {
  return QFileInfo(programa_).fileName() + QLatin1Char(' ') + argumentos_.join(QLatin1Char(' '));
}

EntornoE2E::EntornoE2E(const QString& destinoHub)
    : destinoHub_(destinoHub), conservar_(qgetenv("TAMSEL_E2E_KEEP") == "1") {}

EntornoE2E::~EntornoE2E() {
  // Set before the members are destroyed, so QTemporaryDir leaves the folder on disk.
  if (conservar_) dir_.setAutoRemove(false);
  // Agents are stopped before the hubs.
  for (auto& s : sitios_)
    if (s->agente) s->agente->terminar(5000);
  for (auto& h : hubs_)
    if (h) h->terminar(5000);
}

bool EntornoE2E::iniciarHub(int n) {
  const size_t i = static_cast<size_t>(n);
  // Both vectors grow together; a new slot's port 0 lets the hub pick a free port.
  if (hubs_.size() <= i) {
    hubs_.resize(i + 1);
    puertos_.resize(i + 1, 0);
  }
  if (hubs_[i]) {
    // The old log is kept for diagnostico before the old Proceso is destroyed, and its destructor
    // kills it if it is still running.
    salidasAnteriores_.push_back(hubs_[i]->salida());
    hubs_[i].reset();
  }
  // arranques_ counts every start of a hub or agent, so a restart never overwrites an earlier log.
  // Example: hub 0 started, one agent, then hub 0 again gives hub0-3.log.
  hubs_[i] = std::make_unique<Proceso>(
      carpetaBinarios() + QStringLiteral("/tamsel-hub"),
      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(puertos_[i]), QStringLiteral("--db"), destinoHub()} +
          opcionesHub_,
      ruta(QStringLiteral("hub%1-%2.log").arg(n).arg(++arranques_)));
  if (!hubs_[i]->iniciar()) return false;
  const QString linea = hubs_[i]->esperarLinea(QStringLiteral("listening on"), 10000);
  // Takes the digits between a colon and a space in the "listening on" line; no such line within
  // 10 s counts as a failed start.
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(":(\\d+) ")).match(linea);
  if (!m.hasMatch()) return false;
  // Kept so the next start of this hub asks for the same port.
  puertos_[i] = static_cast<quint16>(m.captured(1).toUInt());
  return true;
}

void EntornoE2E::matarHub(int n) {
  if (static_cast<size_t>(n) < hubs_.size() && hubs_[static_cast<size_t>(n)]) hubs_[static_cast<size_t>(n)]->matar();
}

qint64 EntornoE2E::consultarHub(const QString& sql) {
  // With no URI, the hub's SQLite file is read directly.
  if (destinoHub_.isEmpty()) return consultarEntero(destinoHub(), sql);
  try {
    hub::ConexionPG c(destinoHub_);
    const hub::ResultadoPG r = c.ejecutar(sql);
    // An empty result gives 0, not -1.
    return r.filas() > 0 ? r.entero(0, 0) : 0;
  } catch (const ErrorVB& e) {
    salidasAnteriores_.push_back(QStringLiteral("query on the hub: ") + e.descripcion());
    return -1;
  }
}

bool EntornoE2E::inyectar(const QString& json) {
  // Static, so the file names stay distinct across every EntornoE2E in the test program.
  static int n = 0;
  const QString archivo = ruta(QStringLiteral("inyeccion-%1.json").arg(++n));
  QFile f(archivo);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(json.toUtf8());
  f.close();
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(carpetaBinarios() + QStringLiteral("/tamsel-hub"),
          {QStringLiteral("--db"), destinoHub(), QStringLiteral("--inject"), archivo});
  // Success needs the command to finish within 30 s, exit normally and return 0.
  const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!ok) salidasAnteriores_.push_back(QStringLiteral("inject: ") + QString::fromLocal8Bit(p.readAll()));
  return ok;
}

QString EntornoE2E::comandoHub(const QStringList& args, bool* ok) {
  QProcess p;
  p.start(carpetaBinarios() + QStringLiteral("/tamsel-hub"), QStringList{QStringLiteral("--db"), destinoHub()} + args);
  *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  // Only standard output is returned; standard error is kept only when the command fails.
  const QString salida = QString::fromLocal8Bit(p.readAllStandardOutput());
  if (!*ok)
    salidasAnteriores_.push_back(QStringLiteral("tamsel-hub %1: %2%3")
                                     .arg(args.join(QLatin1Char(' ')), salida, QString::fromLocal8Bit(p.readAllStandardError())));
  return salida;
}

Sitio& EntornoE2E::crearSitio(const QString& cliente, const QString& sucursal, const QString& nombre) {
  auto s = std::make_unique<Sitio>();
  s->nombre = nombre;
  // Named by creation order: the first site gets sitio-1.
  s->carpeta = ruta(QStringLiteral("sitio-%1").arg(sitios_.size() + 1));
  QDir().mkpath(s->carpeta);
  s->rutaBase = s->carpeta + QStringLiteral("/tamsel.sqlite");
  QProcess p;
  p.start(carpetaBinarios() + QStringLiteral("/tamsel-sync"),
          {QStringLiteral("--create-db"), s->rutaBase, QStringLiteral("--client"), cliente, QStringLiteral("--branch"),
           sucursal, QStringLiteral("--name"), nombre});
  p.waitForFinished(30000);
  const QStringList lineas = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The site identifier is the last non-empty line the command printed.
  if (p.exitCode() == 0 && !lineas.isEmpty()) s->idSyA = lineas.last().trimmed();
  else
    salidasAnteriores_.push_back(QStringLiteral("create-db: ") + QString::fromLocal8Bit(p.readAllStandardError()));
  QFile acceso(s->carpeta + QStringLiteral("/Acceso"));
  // The Acceso file gets the database path and a NORMAL mode line, with CRLF line endings.
  if (acceso.open(QIODevice::WriteOnly)) acceso.write(s->rutaBase.toLocal8Bit() + "\r\nModo        NORMAL\r\n");
  sitios_.push_back(std::move(s));
  return *sitios_.back();
}

bool EntornoE2E::iniciarAgente(Sitio& s, int tickMs, quint16 puerto) {
  if (s.agente) {
    salidasAnteriores_.push_back(s.agente->salida());
    s.agente.reset();
  }
  // A puerto of 0 means hub 0's port; tls_ changes only the scheme of the address.
  s.agente = std::make_unique<Proceso>(
      carpetaBinarios() + QStringLiteral("/tamsel-sync"),
      QStringList{QStringLiteral("--config-dir"), s.carpeta, QStringLiteral("--server"),
                  (tls_ ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("127.0.0.1:%1")).arg(puerto ? puerto : puertoHub()),
                  QStringLiteral("--headless"), QStringLiteral("--tick-ms"), QString::number(tickMs)},
      s.carpeta + QStringLiteral("/agente-%1.log").arg(++arranques_));
  return s.agente->iniciar();
}

QString EntornoE2E::diagnostico() {
  QString d;
  for (const QString& s : salidasAnteriores_) d += QStringLiteral("--- earlier process\n") + colaDe(s, 3000) + QLatin1Char('\n');
  for (auto& h : hubs_)
    if (h) d += QStringLiteral("--- ") + h->descripcion() + QLatin1Char('\n') + colaDe(h->salida(), 4000) + QLatin1Char('\n');
  for (auto& s : sitios_)
    if (s->agente)
      d += QStringLiteral("--- ") + s->agente->descripcion() + QLatin1Char('\n') + colaDe(s->agente->salida(), 4000) + QLatin1Char('\n');
  return d;
}

namespace {

struct Base {
  sqlite3* db = nullptr;
  explicit Base(const QString& ruta) {
    sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to 10 s on locks held by a running agent or hub instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
  }
  ~Base() { sqlite3_close(db); }
};

QString primerValor(const QString& ruta, const QString& sql, bool* ok) {
  Base b(ruta);
  sqlite3_stmt* st = nullptr;
  QString valor;
  *ok = false;
  // Only the first row is stepped.
  if (sqlite3_prepare_v2(b.db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
    const int rc = sqlite3_step(st);
    // A statement with no rows still counts as success with an empty value; a NULL first column
    // also gives an empty text.
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      valor = t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
      *ok = true;
    } else {
      *ok = rc == SQLITE_DONE;
    }
  }
  sqlite3_finalize(st);
  return valor;
}

}  // namespace

qint64 consultarEntero(const QString& rutaBase, const QString& sql) {
  bool ok = false;
  const QString v = primerValor(rutaBase, sql, &ok);
  // Failure gives -1; an empty or non-numeric value that was read gives 0 from toLongLong.
  return ok ? v.toLongLong() : -1;
}

QString consultarTexto(const QString& rutaBase, const QString& sql) {
  bool ok = false;
  // Errors and empty results both give an empty text.
  return primerValor(rutaBase, sql, &ok);
}

bool ejecutar(const QString& rutaBase, const QString& sql, QString* error) {
  Base b(rutaBase);
  char* mensaje = nullptr;
  // sqlite3_exec runs each statement in sql in turn.
  const int rc = sqlite3_exec(b.db, sql.toUtf8().constData(), nullptr, nullptr, &mensaje);
  // The message sqlite3_exec returned is used first; the connection's last error is used when
  // there is none.
  if (rc != SQLITE_OK && error) *error = QString::fromUtf8(mensaje ? mensaje : sqlite3_errmsg(b.db));
  sqlite3_free(mensaje);
  return rc == SQLITE_OK;
}

}  // namespace e2e
