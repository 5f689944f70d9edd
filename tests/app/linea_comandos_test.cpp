// The tamsel-sync program itself, run as a separate process: help and version, creating a
// site database, a headless run with a tick limit against a loopback server, and the
// single-instance lock of a configuration folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "servidor_prueba.h"

namespace {

// The binary's folder comes from the TAMSEL_BIN_DIR environment variable when it is set, otherwise
// from the TAMSEL_BINARY_DIR value fixed at build time, so the tests can run against a build
// placed elsewhere.
QString programa() {
  const QString dir = qEnvironmentVariable("TAMSEL_BIN_DIR", QStringLiteral(TAMSEL_BINARY_DIR));
  return dir + QStringLiteral("/tamsel-sync");
}

// Result of one run; codigo stays -1 when the process crashed or had to be killed, so it never
// matches a real exit code such as 0, 1 or 2.
struct Salida {
  int codigo = -1;
  QString salida;
  QString errores;
};

// Runs the program to its end while this process's event loop keeps serving.
Salida ejecutar(const QStringList& args, int limiteMs = 20000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the Qt program start without a display, even when it would create
  // tray or window objects.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(programa(), args);
  p.waitForStarted();
  // Waits at most limiteMs, 20 s by default; a hung program does not block the suite beyond that
  // limit.
  esperarHasta([&] { return p.state() == QProcess::NotRunning; }, limiteMs);
  // Still running after the limit: it is killed and reaped, so no stray process keeps the
  // configuration folder locked for later tests.
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
  }
  // A kill or crash is not a NormalExit, so it reports -1 instead of whatever exit code Qt holds.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

class LineaComandos : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips, rather than fails, every test in this fixture when the executable is not found.
    if (!QFileInfo(programa()).isExecutable()) GTEST_SKIP() << "tamsel-sync is not built";
  }

  // A site database and an Acceso file in dir; returns the site identifier.
  QString prepararSede() {
    // --create-db prints the new site identifier on stdout; for client 42 and branch 7,
    // CrearBaseNoSobrescribe expects "000000004200007".
    const Salida s = ejecutar({"--create-db", dir.filePath("sede.mdb"), "--client", "42", "--branch", "7"});
    EXPECT_EQ(s.codigo, 0) << s.errores.toStdString();
    QFile f(dir.filePath("Acceso"));
    f.open(QIODevice::WriteOnly);
    // The Acceso file holds the database path on its first line, then the run mode, with CRLF line
    // ends.
    f.write((dir.filePath("sede.mdb") + "\r\nModo Ejecuc:NORMAL\r\n").toUtf8());
    // trimmed drops the newline that ends the printed identifier.
    return s.salida.trimmed();
  }

  // Each test gets a fresh temporary folder, deleted when the fixture is destroyed, so lock files
  // and databases never leak between tests.
  QTemporaryDir dir;
};

TEST_F(LineaComandos, AyudaVersionYErrores) {
  const Salida version = ejecutar({"--version"});
  EXPECT_EQ(version.codigo, 0);
  // Compared exactly, including the trailing newline, so any extra output would fail the test.
  EXPECT_EQ(version.salida, QStringLiteral("tamsel-sync 0.1.0\n"));
  const Salida ayuda = ejecutar({"--help"});
  EXPECT_EQ(ayuda.codigo, 0);
  EXPECT_TRUE(ayuda.salida.contains(QStringLiteral("--create-db")));
  EXPECT_TRUE(ayuda.salida.startsWith(QStringLiteral("Uso: tamsel-sync [opciones]"))) << ayuda.salida.toStdString();
  // One language: none of the parser's English texts.
  for (const char* ingles : {"Usage", "Options:", "Displays", "[options]"})
    EXPECT_FALSE(ayuda.salida.contains(QLatin1String(ingles))) << ingles;
  // Options that must be listed in the help text.
  for (const char* opcion : {"--status", "--json", "--verbose", "--log-file", "--reply-timeout-s"})
    EXPECT_TRUE(ayuda.salida.contains(QLatin1String(opcion))) << opcion;
  // --help-all prints the help too instead of starting the agent.
  const Salida ayudaQt = ejecutar({"--help-all"});
  EXPECT_EQ(ayudaQt.codigo, 0) << ayudaQt.errores.toStdString();
  EXPECT_TRUE(ayudaQt.salida.contains(QStringLiteral("--create-db"))) << ayudaQt.salida.toStdString();
  // A zero tick interval is rejected, and the message on stderr must name the offending option.
  const Salida mala = ejecutar({"--tick-ms", "0"});
  EXPECT_NE(mala.codigo, 0);
  EXPECT_TRUE(mala.errores.contains(QStringLiteral("--tick-ms")));
  // Bad combinations exit with code 2: a zero reply timeout, --json without --status, and --status
  // together with --verbose.
  for (QStringList malos : {QStringList{"--reply-timeout-s", "0"}, QStringList{"--json"}, QStringList{"--status", "--verbose"}}) {
    const Salida m = ejecutar(malos);
    EXPECT_EQ(m.codigo, 2) << malos.join(' ').toStdString();
  }
}

// The status command from a script: the exit code tells not running (2) from the rest, and
// --json is one JSON object.
TEST_F(LineaComandos, EstadoParaScripts) {
  const QString sitio = prepararSede();
  const Salida texto = ejecutar({"--status", "--config-dir", dir.path()});
  EXPECT_EQ(texto.codigo, 2) << texto.salida.toStdString();
  EXPECT_TRUE(texto.salida.contains(QStringLiteral("Sede: ") + sitio)) << texto.salida.toStdString();
  EXPECT_TRUE(texto.salida.contains(QStringLiteral("Sincronizador: detenido")));
  const Salida json = ejecutar({"--status", "--config-dir", dir.path(), "--json"});
  EXPECT_EQ(json.codigo, 2);
  // fromJson on output that is not JSON yields an empty object, so a bad output fails the checks
  // below instead of crashing.
  const QJsonObject o = QJsonDocument::fromJson(json.salida.toUtf8()).object();
  EXPECT_EQ(o.value(QStringLiteral("sitio")).toString(), sitio);
  EXPECT_EQ(o.value(QStringLiteral("codigo")).toInt(), 2);
  EXPECT_FALSE(o.value(QStringLiteral("enMarcha")).toBool());

  // With an agent running on the folder (it holds Acceso.lock) and exchanging: healthy.
  ServidorPrueba servidor;
  QProcess agente;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  agente.setProcessEnvironment(env);
  // A 20 ms tick makes the first exchange happen quickly.
  agente.start(programa(), {"--config-dir", dir.path(), "--server", QStringLiteral("127.0.0.1:%1").arg(servidor.puerto()),
                            "--tick-ms", "20"});
  QByteArray salida;
  // readAllStandardOutput returns only bytes not read before, so output is accumulated until the
  // status line appears across reads.
  ASSERT_TRUE(esperarHasta([&] {
    salida += agente.readAllStandardOutput();
    return salida.contains("Estado: Sincronizacion satisfactoria");
  }, 10000)) << salida.toStdString();
  const Salida enMarcha = ejecutar({"--status", "--config-dir", dir.path(), "--json"});
  const QJsonObject e = QJsonDocument::fromJson(enMarcha.salida.toUtf8()).object();
  EXPECT_EQ(enMarcha.codigo, 0) << enMarcha.salida.toStdString();
  EXPECT_TRUE(e.value(QStringLiteral("enMarcha")).toBool());
  // The pid in the status must be the agent's own, showing --status reads the running instance's
  // lock rather than starting its own.
  EXPECT_EQ(e.value(QStringLiteral("pid")).toInteger(), agente.processId());
  EXPECT_EQ(e.value(QStringLiteral("estado")).toString(), QStringLiteral("Sincronizacion satisfactoria"));
  EXPECT_FALSE(e.value(QStringLiteral("ultimoIntercambio")).toString().isEmpty());
  agente.terminate();
  // Waits for the agent to exit before the test ends and the folder and server go away.
  esperarHasta([&] { return agente.state() == QProcess::NotRunning; }, 10000);
}

TEST_F(LineaComandos, CrearBaseNoSobrescribe) {
  EXPECT_EQ(prepararSede(), QStringLiteral("000000004200007"));
  const qint64 tamano = QFileInfo(dir.filePath("sede.mdb")).size();
  // A second create on an existing path must fail without printing an identifier.
  const Salida otra = ejecutar({"--create-db", dir.filePath("sede.mdb"), "--client", "43", "--branch", "1"});
  EXPECT_NE(otra.codigo, 0);
  EXPECT_TRUE(otra.salida.isEmpty());
  EXPECT_TRUE(otra.errores.contains(dir.filePath("sede.mdb")));
  // An unchanged size shows the existing database was left untouched.
  EXPECT_EQ(QFileInfo(dir.filePath("sede.mdb")).size(), tamano);
}

TEST_F(LineaComandos, SinVentanaConLimiteDeTics) {
  const QString sitio = prepararSede();
  ServidorPrueba servidor;
  // Several cycles' worth of ticks: on a busy machine a tick may pass while a reply is awaited,
  // and the send step must still come before the limit.
  const Salida s = ejecutar({"--config-dir", dir.path(), "--server", QStringLiteral("127.0.0.1:%1").arg(servidor.puerto()),
                             "--tick-ms", "20", "--ticks", "12", "--verbose"});
  EXPECT_EQ(s.codigo, 0) << s.errores.toStdString();
  ASSERT_GE(servidor.peticiones.size(), 1);
  // The first request carries the site identifier printed by --create-db in its query string.
  EXPECT_TRUE(servidor.peticiones[0].contains("r=servicio/getData&idSyA=" + sitio.toUtf8()));
  // Each line starts with its date and time ("2026-12-07 10:30:00 ").
  QStringList lineas;
  // mid(20) strips the timestamp prefix: "2026-12-07 10:30:00 " is 19 characters plus a space.
  for (const QString& l : s.salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lineas << l.mid(20);
  // The CRLF in the logged request is written as a literal backslash and n, keeping each entry on
  // one line.
  EXPECT_TRUE(lineas.contains(QStringLiteral("Peticion HTTP: \\n--")));
  EXPECT_TRUE(lineas.contains(QStringLiteral("Estado: Sincronizacion satisfactoria")));
  EXPECT_TRUE(lineas.contains(QStringLiteral("No hay datos para enviar")));
  // The tray icon removal appears when the tick limit ends the run.
  EXPECT_TRUE(lineas.contains(QStringLiteral("[icono] retirado")));
}

TEST_F(LineaComandos, TerminarDuranteLaConexionNoEsUnErrorDeConexion) {
  prepararSede();
  // A listening socket whose accept queue is full: a connection neither succeeds nor fails.
  const int escucha = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir_{};
  dir_.sin_family = AF_INET;
  dir_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&dir_), sizeof dir_), 0);
  // Port 0 in the zeroed address lets the kernel pick a free port, and backlog 0 keeps the accept
  // queue as short as possible.
  ASSERT_EQ(::listen(escucha, 0), 0);
  socklen_t largo = sizeof dir_;
  ::getsockname(escucha, reinterpret_cast<sockaddr*>(&dir_), &largo);
  std::vector<int> relleno;
  for (int i = 0; i < 3; ++i) {
    // Nonblocking sockets, so these connects return at once instead of waiting on the full queue.
    relleno.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(relleno.back(), reinterpret_cast<sockaddr*>(&dir_), sizeof dir_);
  }

  QProcess agente;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  agente.setProcessEnvironment(env);
  agente.start(programa(), {"--config-dir", dir.path(), "--server", QStringLiteral("127.0.0.1:%1").arg(ntohs(dir_.sin_port)),
                            "--tick-ms", "20", "--verbose"});
  QByteArray salida;
  ASSERT_TRUE(esperarHasta([&] {
    salida += agente.readAllStandardOutput();
    return salida.contains("Conectandose al servidor...");
  }, 10000));
  // An always-false predicate just waits 200 ms while the event loop runs, leaving the agent stuck
  // connecting.
  esperarHasta([] { return false; }, 200);
  agente.terminate();
  esperarHasta([&] { return agente.state() == QProcess::NotRunning; }, 10000);
  salida += agente.readAllStandardOutput();
  // Exit code 0 after terminate means the agent treats the signal as an orderly stop.
  EXPECT_EQ(agente.exitCode(), 0);
  EXPECT_FALSE(salida.contains("Error de conexion")) << salida.toStdString();
  EXPECT_TRUE(salida.contains("[icono] retirado")) << salida.toStdString();
  // The filler sockets and the listener are closed by hand, since nothing owns these descriptors.
  for (int fd : relleno) ::close(fd);
  ::close(escucha);
}

TEST_F(LineaComandos, UnaSolaInstanciaPorCarpeta) {
  prepararSede();
  QProcess primera;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  primera.setProcessEnvironment(env);
  // A 100000 ms tick keeps the first instance idle but alive, holding the folder's lock; its first
  // output line shows it has started.
  primera.start(programa(), {"--config-dir", dir.path(), "--server", "127.0.0.1:9", "--tick-ms", "100000"});
  ASSERT_TRUE(esperarHasta([&] { return primera.canReadLine(); }, 10000));

  // With --ticks 1 the second run would end on its own if it got past the lock, so a nonzero code
  // here comes from the lock.
  const Salida segunda = ejecutar({"--config-dir", dir.path(), "--server", "127.0.0.1:9", "--ticks", "1"});
  EXPECT_NE(segunda.codigo, 0);
  EXPECT_TRUE(segunda.errores.contains(QStringLiteral("La Aplicación ya esta en ejecución")));
  // No tray icon was added, so the second instance stopped before starting the agent.
  EXPECT_FALSE(segunda.salida.contains(QStringLiteral("[icono] agregado")));

  // Another folder runs side by side.
  QTemporaryDir otra;
  // A different folder has its own lock; only the absence of the message is checked, not the exit
  // code.
  const Salida lado = ejecutar({"--config-dir", otra.path(), "--ticks", "1"});
  EXPECT_FALSE(lado.errores.contains(QStringLiteral("La Aplicación ya esta en ejecución")));

  primera.kill();
  primera.waitForFinished();
}

// --failed, --retry and --discard work on the folder of a running agent.
TEST_F(LineaComandos, RegistrosFallidosMientrasCorreElAgente) {
  const QString sitio = prepararSede();
  QProcess agente;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  agente.setProcessEnvironment(env);
  agente.start(programa(), {"--config-dir", dir.path(), "--server", "127.0.0.1:9", "--headless", "--tick-ms", "20"});
  ASSERT_TRUE(esperarHasta([&] { return agente.canReadLine(); }, 10000));

  // Two order lines of products the site does not have: they fail and wait.
  QProcess sql;
  // The sqlite3 tool writes straight into the site database; ".timeout 10000" makes it wait up to
  // 10 s while the agent holds a lock. Destino is the site identifier.
  sql.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), dir.filePath("sede.mdb"),
             QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2, Campo4, "
                            "Campo5, Campo6) VALUES (2, 22, '000000000000000', '%1', 'A', 0, '901', '1', 'Ana', 'Calle 1', '300'), "
                            "(2, 22, '000000000000000', '%1', 'A', 0, '902', '1', 'Ana', 'Calle 1', '300');")
                 .arg(sitio)});
  ASSERT_TRUE(sql.waitForFinished(10000) && sql.exitCode() == 0) << sql.readAllStandardError().toStdString();
  Salida lista;
  // Polls --failed for up to 20 s, because the agent reaches the new rows only on its own ticks.
  ASSERT_TRUE(esperarHasta([&] {
    lista = ejecutar({"--config-dir", dir.path(), "--failed"});
    return lista.salida.contains(QStringLiteral("2 registro(s) fallido(s)"));
  }, 20000)) << lista.salida.toStdString() << lista.errores.toStdString();
  EXPECT_EQ(lista.codigo, 0);
  EXPECT_TRUE(lista.salida.contains(QStringLiteral("\"901\", que no existe"))) << lista.salida.toStdString();
  EXPECT_TRUE(lista.salida.contains(QStringLiteral("reintento"))) << lista.salida.toStdString();
  // The record id is the first space-separated word of the third output line, index 2, following
  // the two header lines.
  const QString id = lista.salida.section(QLatin1Char('\n'), 2, 2).section(QLatin1Char(' '), 0, 0);

  const Salida reintento = ejecutar({"--config-dir", dir.path(), "--retry", "all"});
  EXPECT_EQ(reintento.codigo, 0) << reintento.errores.toStdString();
  EXPECT_TRUE(reintento.salida.contains(QStringLiteral("2 registro(s) vuelven a la pasada")));
  const Salida descarte = ejecutar({"--config-dir", dir.path(), "--discard", id});
  EXPECT_EQ(descarte.codigo, 0) << descarte.errores.toStdString();
  EXPECT_TRUE(descarte.salida.contains(QStringLiteral("Registro %1 descartado").arg(id)));
  // Discarding the same id a second time finds nothing and exits with code 1.
  EXPECT_EQ(ejecutar({"--config-dir", dir.path(), "--discard", id}).codigo, 1);
  // After one discard, one of the two failed records remains.
  EXPECT_TRUE(ejecutar({"--config-dir", dir.path(), "--failed"}).salida.contains(QStringLiteral("1 registro(s) fallido(s)")));

  agente.kill();
  agente.waitForFinished();
}

}  // namespace
