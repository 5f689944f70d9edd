/*
 * Starts and stops a private PostgreSQL server for the tests by calling the server's own programs.
 * compartido creates at most one ClusterPG per program. Its iniciar finds the programs, clears
 * folders left by dead test programs, runs initdb and starts the server on a free loopback port.
 * Each program runs through correr, which goes through ejecutar (fork and exec, output appended to
 * a log) and switches to the postgres user when running as root. The destructor stops the server
 * and deletes the folder.
 */
#include "cluster_pg.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace prueba {

namespace {

// The prefix is used both to name this program's folder (prefix, process id, "-", random suffix)
// and to recognise folders of earlier programs in limpiarHuerfanos.
constexpr const char* kPrefijo = "tamsel-pg-";
constexpr const char* kUsuarioServidor = "postgres";

// The newest installed server's programs (TAMSEL_PG_BIN overrides).
QString carpetaProgramas() {
  const QByteArray env = qgetenv("TAMSEL_PG_BIN");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  QDir raiz(QStringLiteral("/usr/lib/postgresql"));
  QStringList versiones = raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // Directory names are compared as numbers, so "9" sorts before "15"; the loop then walks from
  // the highest version down to the first one that has initdb.
  std::sort(versiones.begin(), versiones.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  for (auto it = versiones.rbegin(); it != versiones.rend(); ++it)
    if (QFile::exists(raiz.filePath(*it + QStringLiteral("/bin/initdb")))) return raiz.filePath(*it + QStringLiteral("/bin"));
  return {};
}

// fork and exec without Qt: the cluster is also stopped while the program exits, after the
// application object is gone.
int ejecutar(const std::vector<std::string>& args, const QString& registro) {
  // The pointers refer into the strings held by args, so args must outlive the exec; the vector
  // ends with a null pointer, as execvp expects.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const QByteArray log = registro.toLocal8Bit();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  // In the child, stdout and stderr are appended to the log file. If execvp returns, the program
  // could not be run, and _exit(127) ends the child without running the parent's exit handlers.
  if (pid == 0) {
    const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int estado = 0;
  // A wait interrupted by a signal is retried; the child's exit code is returned, or -1 when it
  // was killed by a signal.
  while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

bool esRoot() { return geteuid() == 0; }

std::vector<std::string> comoServidor(const std::string& programa) {
  // When running as root, the program is started through runuser as the postgres user, because the
  // server will not run as root.
  if (!esRoot()) return {programa};
  return {"runuser", "-u", kUsuarioServidor, "--", programa};
}

// Stops and removes the clusters of test programs that are no longer running.
void limpiarHuerfanos(const QString& bin) {
  QDir tmp(QDir::tempPath());
  for (const QString& nombre : tmp.entryList({QString::fromLatin1(kPrefijo) + QLatin1Char('*')}, QDir::Dirs)) {
    // For a folder named "tamsel-pg-4242-ab12cd", mid gives "4242-ab12cd" and section gives 4242.
    const pid_t pid = nombre.mid(static_cast<int>(strlen(kPrefijo))).section(QLatin1Char('-'), 0, 0).toInt();
    // kill with signal 0 only checks whether the process exists. A folder is removed only when
    // that check fails with ESRCH; an unparsable pid, a live process or any other error leaves it
    // untouched.
    if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const QString carpeta = tmp.filePath(nombre);
    std::vector<std::string> args = comoServidor((bin + QStringLiteral("/pg_ctl")).toStdString());
    for (const char* a : {"stop", "-m", "immediate", "-D"}) args.emplace_back(a);
    args.push_back((carpeta + QStringLiteral("/data")).toStdString());
    ejecutar(args, QStringLiteral("/dev/null"));
    QDir(carpeta).removeRecursively();
  }
}

// Port 0 lets the system pick a free port; the listener closes when s goes out of scope, so the
// port is only probably still free when the server binds it.
quint16 puertoLibre() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  return s.serverPort();
}

}  // namespace

ClusterPG* ClusterPG::compartido(QString* motivo) {
  static std::unique_ptr<ClusterPG> cluster;
  static QString fallo;
  // Starting is tried only once per program: after a failure, fallo is non-empty and every later
  // call returns null with the same reason.
  if (!cluster && fallo.isEmpty()) {
    std::unique_ptr<ClusterPG> c(new ClusterPG);
    // On failure the unique_ptr deletes the half-built cluster, and its destructor removes any
    // folder it created.
    if (c->iniciar(&fallo)) cluster = std::move(c);
    else if (fallo.isEmpty()) fallo = QStringLiteral("the PostgreSQL test cluster did not start");
  }
  if (!cluster && motivo) *motivo = fallo;
  return cluster.get();
}

bool ClusterPG::correr(const QString& programa, const QStringList& argumentos, bool servidor, QString* motivo) {
  const std::string ruta = (bin_ + QLatin1Char('/') + programa).toStdString();
  std::vector<std::string> args = servidor ? comoServidor(ruta) : std::vector<std::string>{ruta};
  for (const QString& a : argumentos) args.push_back(a.toStdString());
  const QString registro = carpeta_ + QStringLiteral("/pruebas.log");
  if (ejecutar(args, registro) == 0) return true;
  if (motivo) {
    QFile f(registro);
    // Only the last 1500 characters of the shared log are quoted, so the reason stays readable
    // after several runs have appended to it.
    const QString salida = f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).right(1500) : QString();
    *motivo = QStringLiteral("%1 %2 failed:\n%3").arg(programa, argumentos.join(QLatin1Char(' ')), salida);
  }
  return false;
}

bool ClusterPG::iniciar(QString* motivo) {
  bin_ = carpetaProgramas();
  if (bin_.isEmpty()) {
    *motivo = QStringLiteral("PostgreSQL's server programs are not installed (scripts/install-deps.sh installs postgresql-15)");
    return false;
  }
  limpiarHuerfanos(bin_);
  // mkdtemp replaces the trailing XXXXXX in place, so plantilla then holds the created path.
  QByteArray plantilla = QDir::temp().filePath(QStringLiteral("%1%2-XXXXXX").arg(QLatin1String(kPrefijo)).arg(getpid())).toLocal8Bit();
  if (!mkdtemp(plantilla.data())) {
    *motivo = QStringLiteral("cannot create a folder for the cluster");
    return false;
  }
  carpeta_ = QString::fromLocal8Bit(plantilla);
  if (esRoot()) {
    const passwd* pw = getpwnam(kUsuarioServidor);
    // The folder must belong to postgres before initdb runs as that user; without the user, the
    // folder is deleted and carpeta_ cleared so the destructor does nothing.
    if (!pw || chown(plantilla.constData(), pw->pw_uid, pw->pw_gid) != 0) {
      *motivo = QStringLiteral("the user \"postgres\" is missing: the server refuses to run as root");
      QDir(carpeta_).removeRecursively();
      carpeta_.clear();
      return false;
    }
  }
  const QString datos = carpeta_ + QStringLiteral("/data");
  // Trust authentication lets createdb and the tests connect as postgres without a password; the C
  // locale and UTF8 encoding do not depend on the machine's settings.
  if (!correr(QStringLiteral("initdb"),
              {QStringLiteral("-D"), datos, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
               QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
              true, motivo))
    return false;
  // A port found free can be taken before the server binds it: try a few.
  for (int intento = 0; intento < 5 && !enMarcha_; ++intento) {
    puerto_ = puertoLibre();
    // -k puts the server's Unix socket in the cluster folder; fsync and full_page_writes are
    // turned off because the data is thrown away.
    const QString opciones =
        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c full_page_writes=off -c max_connections=200")
            .arg(puerto_)
            .arg(carpeta_);
    enMarcha_ = correr(QStringLiteral("pg_ctl"),
                       {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-D"),
                        datos, QStringLiteral("-l"), carpeta_ + QStringLiteral("/servidor.log"), QStringLiteral("-o"), opciones},
                       true, motivo);
  }
  return enMarcha_;
}

ClusterPG::~ClusterPG() {
  if (carpeta_.isEmpty()) return;
  // A fast stop is tried only if the server started; the folder is removed even when the stop
  // fails.
  if (enMarcha_)
    correr(QStringLiteral("pg_ctl"), {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-D"),
                                      carpeta_ + QStringLiteral("/data")},
           true, nullptr);
  QDir(carpeta_).removeRecursively();
}

QString ClusterPG::crearBase(QString* motivo) {
  // Databases are named prueba1, prueba2 and so on, in the order of calls.
  const QString nombre = QStringLiteral("prueba%1").arg(++bases_);
  // createdb runs as the current user and connects over TCP as postgres, which works because of
  // the trust setting given to initdb.
  if (!correr(QStringLiteral("createdb"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(puerto_),
                                           QStringLiteral("-U"), QStringLiteral("postgres"), nombre},
              false, motivo))
    return {};
  return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(puerto_).arg(nombre);
}

}  // namespace prueba
