// What the agent tells about itself: the tray picture and tip under each condition, the reply
// time-out, a start-up that recovers, refused files left alone, the log and the status
// command's report.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QLockFile>
#include <QTemporaryDir>

#include "agente_prueba.h"
#include "app/avisos_consola.h"
#include "app/bitacora.h"
#include "app/consulta_estado.h"
#include "db/conexion.h"

namespace {

QString lineaEstado(const clsSystray& b) { return b.TooltipText().section(QLatin1Char('\n'), 1, 1); }

// Each case sets its own condition plus the one just milder than it, so each expected picture and
// text shows which condition wins. The order, from strongest, is: start failure, pause, unwritable
// database, lost connection, unusable reply, set-aside records, then an exchange under way, a past
// exchange and no exchange yet.
TEST(VistaEstado, LaPeorCondicionManda) {
  // One row of the table: a label repeated in every failure message, the change applied to a fresh
  // state, and the picture and condition text that state must produce.
  struct Caso {
    const char* nombre;
    std::function<void(EstadoAgente&)> preparar;
    EstadoIcono icono;
    const char* estado;
  };
  const Caso casos[] = {
      {"recien iniciado", [](EstadoAgente&) {}, EstadoIcono::Desconectado, "Conectando"},
      {"intercambio en curso", [](EstadoAgente& e) { e.enIntercambio = true; }, EstadoIcono::Conectado, "Conectado"},
      {"sincronizado", [](EstadoAgente&) {}, EstadoIcono::Sincronizado, "Sincronizacion satisfactoria"},
      {"apartados", [](EstadoAgente& e) { e.contadores.apartados = 2; }, EstadoIcono::Error, "2 registros apartados"},
      {"respuesta no usable", [](EstadoAgente& e) { e.respuestaNoUsable = true; e.contadores.apartados = 2; },
       EstadoIcono::Error, "Respuesta del servidor no procesada"},
      {"sin conexion", [](EstadoAgente& e) { e.sinConexion = true; e.respuestaNoUsable = true; }, EstadoIcono::Error,
       "Error de conexion"},
      {"base no escribible", [](EstadoAgente& e) { e.baseNoEscribible = "solo lectura"; e.sinConexion = true; },
       EstadoIcono::Error, "Base de datos no escribible: solo lectura"},
      {"en pausa", [](EstadoAgente& e) { e.pausado = true; e.baseNoEscribible = "disco lleno"; }, EstadoIcono::Pausado,
       "En pausa"},
      {"arranque fallido", [](EstadoAgente& e) { e.arranqueFallido = "sin base"; e.pausado = true; }, EstadoIcono::Error,
       "Sincronizador detenido: sin base"},
  };
  // Every case starts from a new state with the same site name and counts, so only the case's own
  // flags differ between rows.
  for (const auto& c : casos) {
    EstadoAgente e;
    e.nombreSitio = QStringLiteral("La Esquina");
    // Only "recien iniciado" keeps ultimoIntercambio invalid. That alone separates it from
    // "sincronizado": both prepare nothing, yet one gives Desconectado/"Conectando" and the other
    // Sincronizado. A recorded exchange is what turns the first into the second.
    if (QByteArray(c.nombre) != "recien iniciado") e.ultimoIntercambio = QDateTime(QDate(2026, 12, 7), QTime(10, 30, 5));
    e.contadores.porEnviar = 3;
    e.contadores.porAplicar = 4;
    c.preparar(e);
    // vista() derives the picture, the condition text and the multi-line tip from the fields in
    // one call; resumen() is checked against the same text below.
    const VistaEstado v = e.vista();
    EXPECT_EQ(v.icono, c.icono) << c.nombre;
    EXPECT_EQ(v.estado, QString::fromUtf8(c.estado)) << c.nombre;
    const QStringList lineas = v.tip.split(QLatin1Char('\n'));
    // The assertion stops this case before lines[3] is indexed when the tip is shorter than four
    // lines.
    ASSERT_GE(lineas.size(), 4) << c.nombre;
    EXPECT_EQ(lineas[0], QStringLiteral("La Esquina")) << c.nombre;
    EXPECT_EQ(lineas[1], v.estado) << c.nombre;
    // The recorded time is shown as day/month and hours:minutes:seconds; without one, the third
    // line reads the fixed "no exchanges yet" text.
    EXPECT_EQ(lineas[2], e.ultimoIntercambio.isValid() ? QStringLiteral("Ultimo intercambio 07/12 10:30:05")
                                                       : QStringLiteral("Sin intercambios todavia"))
        << c.nombre;
    // Only the start is compared because the line grows when records are set aside; the next test
    // shows it ending in ", apartados 12".
    EXPECT_TRUE(lineas[3].startsWith(QStringLiteral("Por enviar 3, por aplicar 4"))) << c.nombre;
    // A passing exchange is not a change of condition.
    EXPECT_EQ(e.resumen(), c.icono == EstadoIcono::Conectado ? QStringLiteral("Sincronizacion satisfactoria") : v.estado);
  }
}

// A 60-character name and a 200-character failure reason push the tip past kLargoTip. The tip is
// shortened, yet the counts line survives whole at its end and the condition line keeps at least
// its opening words.
TEST(VistaEstado, TipLargoCabeEnElIconoSinPerderLasCuentas) {
  EstadoAgente e;
  e.nombreSitio = QString(60, QLatin1Char('N'));
  e.arranqueFallido = QString(200, QLatin1Char('x'));
  // The aggregate fills porEnviar, porAplicar and apartados in that order, as the expected text at
  // the end of the tip shows.
  e.contadores = {123456, 7890, 12};
  const VistaEstado v = e.vista();
  EXPECT_LE(v.tip.size(), EstadoAgente::kLargoTip);
  EXPECT_TRUE(v.tip.endsWith(QStringLiteral("Por enviar 123456, por aplicar 7890, apartados 12")));
  EXPECT_TRUE(v.tip.split(QLatin1Char('\n'))[1].startsWith(QStringLiteral("Sincronizador det")));
}

// aJson followed by desdeJson must give back the site, the name, both times and the last error,
// and the reloaded state must still summarize as a connection error.
TEST(VistaEstado, ArchivoDeEstadoIdaYVuelta) {
  EstadoAgente e;
  e.sitio = QStringLiteral("000000000100001");
  // Accented and non-ASCII letters check that the name comes back through the JSON text unchanged.
  e.nombreSitio = QStringLiteral("Café Ñandú");
  e.sinConexion = true;
  e.ultimoIntercambio = QDateTime(QDate(2026, 12, 7), QTime(10, 30, 5));
  // anotarError keeps the message and its moment as two fields; both are compared after the
  // reload.
  e.anotarError(QStringLiteral("Error de conexion (0): rechazada"), QDateTime(QDate(2026, 12, 7), QTime(10, 31, 0)));
  const EstadoAgente l = EstadoAgente::desdeJson(e.aJson());
  EXPECT_EQ(l.sitio, e.sitio);
  EXPECT_EQ(l.nombreSitio, e.nombreSitio);
  EXPECT_EQ(l.ultimoIntercambio, e.ultimoIntercambio);
  EXPECT_EQ(l.ultimoError, e.ultimoError);
  EXPECT_EQ(l.momentoUltimoError, e.momentoUltimoError);
  EXPECT_EQ(l.resumen(), QStringLiteral("Error de conexion"));
}

// A full agent against the test server: one queued row for this site must show as "Por enviar 1"
// once a whole fetch, send and apply cycle has run.
TEST(EstadoAgente, TipConNombreUltimoIntercambioYCuentas) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  ASSERT_TRUE(agente.iniciado()) << agente.motivoFallo().toStdString();
  // The row has this site as Origen and Enviado False, so the send step carries it. It stays
  // pending because the answer acknowledges no id.
  a.base.dao().comando(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) "
                                      "VALUES (1, '24', '%1', '000000000000000', 'A', False)")
                           .arg(a.base.sitio()));
  a.tic();  // fetch
  a.tic();  // send: the server answers without acknowledging anything
  a.tic();  // apply: counts again
  const QStringList tip = a.bandeja.TooltipText().split(QLatin1Char('\n'));
  // Exactly four lines: with nothing set aside, the counts line adds nothing more.
  ASSERT_EQ(tip.size(), 4) << a.bandeja.TooltipText().toStdString();
  EXPECT_EQ(tip[0], QStringLiteral("Restaurante de Prueba"));
  EXPECT_EQ(tip[1], QStringLiteral("Sincronizacion satisfactoria"));
  // The test clock is not advanced here, so the recorded exchange time is the clock's starting
  // time.
  EXPECT_EQ(tip[2], QStringLiteral("Ultimo intercambio 07/12 10:30:00"));
  EXPECT_EQ(tip[3], QStringLiteral("Por enviar 1, por aplicar 0"));
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);
}

// Two different limits show that the give-up point comes from esperaRespuestaS and is not fixed.
// The queued response leaves the fetch unanswered, so the agent stays waiting.
TEST(EstadoAgente, RespuestaQueNoLlegaEsUnErrorDeConexion) {
  for (int espera : {30, 5}) {
    AgentePrueba a;
    auto c = a.configuracion();
    c.esperaRespuestaS = espera;
    auto& agente = a.iniciar(c);
    a.servidor.encolar(ServidorPrueba::Respuesta{QByteArray(), 0, true});
    agente.timerOps_Timer();
    // timerOps_Timer only starts the fetch. The loop waits until the request is in flight; while
    // it waits, the picture is Conectado.
    ASSERT_TRUE(esperarHasta([&] { return agente.enEspera(); })) << espera;
    EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Conectado);
    // One second short of the limit the wait must continue, and the next second must end it. For
    // example, with 5: at 4 s the agent is still waiting, at 5 s it gives up, so reaching the
    // limit exactly is enough.
    a.reloj.avanzar(espera - 1);
    agente.timerOps_Timer();
    EXPECT_TRUE(agente.enEspera()) << espera;
    a.reloj.avanzar(1);
    agente.timerOps_Timer();
    EXPECT_FALSE(agente.enEspera()) << espera;
    // The console line carries the socket's time-out code, the server's address and port, and the
    // configured seconds.
    EXPECT_TRUE(a.avisos.consolaContiene(
        QStringLiteral("Error de conexion (%1): Tiempo de espera agotado: el servidor 127.0.0.1:%2 no respondio en %3 s")
            .arg(static_cast<int>(QAbstractSocket::SocketTimeoutError))
            .arg(a.servidor.puerto())
            .arg(espera)))
        << espera;
    EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
    EXPECT_EQ(lineaEstado(a.bandeja), QStringLiteral("Error de conexion"));
    EXPECT_TRUE(a.bandeja.globoVisible());
    EXPECT_EQ(a.bandeja.globo().titulo, QStringLiteral("Errro de Conexión"));
    // The cycle goes on with the send.
    a.tic();
    EXPECT_EQ(agente.operacionActual(), 2);
  }
}

// A refused connection sets Error and shows a balloon; once the server listens again, the next
// successful fetch retires the balloon and the picture returns to Sincronizado.
TEST(EstadoAgente, ConexionQueVuelveRetiraElGlobo) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  // With the server stopped, the first tic's fetch is refused.
  a.servidor.detener();
  a.tic();
  ASSERT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  ASSERT_TRUE(a.bandeja.globoVisible());
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("El servidor rechazo la conexion (")));
  // The stored last error starts with the connection-error text followed by the socket code in
  // brackets.
  EXPECT_EQ(agente.estado().ultimoError.left(18), QStringLiteral("Error de conexion "));
  ASSERT_TRUE(a.servidor.reanudar());
  // Three tics are needed because the cycle resumes at the send; the fetch that reconnects comes
  // only after the apply.
  a.tic();  // the send has nothing to send
  a.tic();  // apply
  a.tic();  // fetch: connects again
  EXPECT_FALSE(a.bandeja.globoVisible());
  // lineasBandeja records each tray event, here the retirement of the balloon under its own title.
  EXPECT_TRUE(a.lineasBandeja.contains(QStringLiteral("[globo] retirado: Errro de Conexión")));
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Estado: Sincronizacion satisfactoria")));
}

TEST(EstadoAgente, PausaBaseDeSoloLecturaYRecuperacion) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  a.tic();
  ASSERT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);
  // Command1_Click toggles the pause, so a second click restores the state the first one left.
  agente.Command1_Click();
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Pausado);
  EXPECT_EQ(lineaEstado(a.bandeja), QStringLiteral("En pausa"));
  agente.Command1_Click();
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);

  // Every write of the agent's connection now fails as on a read-only file.
  agente.dao()->conexion().ejecutarGuion(QStringLiteral("PRAGMA query_only = 1"));
  a.tic();  // send
  // The unwritable condition appears only once the apply step has checked the database; the send
  // before it changes nothing visible.
  a.tic();  // apply: the database is checked
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  EXPECT_EQ(lineaEstado(a.bandeja), QStringLiteral("Base de datos no escribible: solo lectura"));
  // A good fetch does not clear the condition. After writes are allowed again, the condition
  // clears only at the next apply, two tics later (send, then apply).
  a.tic();  // a good exchange does not hide it
  EXPECT_EQ(lineaEstado(a.bandeja), QStringLiteral("Base de datos no escribible: solo lectura"));
  agente.dao()->conexion().ejecutarGuion(QStringLiteral("PRAGMA query_only = 0"));
  a.tic();
  a.tic();
  EXPECT_EQ(lineaEstado(a.bandeja), QStringLiteral("Sincronizacion satisfactoria"));
}

// A missing access file makes the start fail and arms a retry timer. Repeating the same failure
// adds no output. A path naming no file fails with its full path shown, and a padded relative name
// finally starts the agent.
TEST(EstadoAgente, ArranqueQueFallaSeReintentaHastaQueSeCorrige) {
  AgentePrueba a;
  const QString acceso = a.base.carpeta() + QStringLiteral("/Acceso");
  // Removing the access file is what makes the first start fail.
  QFile::remove(acceso);
  auto& agente = a.iniciar();
  ASSERT_FALSE(agente.iniciado());
  EXPECT_TRUE(agente.reintentoArranque().isActive());
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("No se encuentra la base de datos (no existe ") + acceso + QLatin1Char(')')));
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  // Before the database is read the site has no name: the tip starts with the state.
  EXPECT_TRUE(a.bandeja.TooltipText().startsWith(QStringLiteral("Sincronizador detenido: No se encuentra la base de datos")));
  // The counts of message boxes and console lines are kept so the repeat attempt can be shown to
  // announce nothing new.
  const size_t mensajes = a.avisos.mensajes.size();

  // Still missing: no new message box, no new console line.
  const int lineas = a.avisos.consola.size();
  // The retry is called directly instead of waiting for the retry timer.
  agente.reintentarArranque();
  EXPECT_EQ(a.avisos.mensajes.size(), mensajes);
  EXPECT_EQ(a.avisos.consola.size(), lineas) << a.avisos.consola.join(QLatin1Char('|')).toStdString();

  // A path that names no file, then a relative path with spaces around it.
  a.escribirAcceso(QStringLiteral("no-existe.sqlite\r\nModo Ejecuc:NORMAL\r\n"));
  agente.reintentarArranque();
  EXPECT_FALSE(agente.iniciado());
  EXPECT_TRUE(a.avisos.consolaContiene(a.base.carpeta() + QStringLiteral("/no-existe.sqlite")));
  // The spaces around the name are dropped, and the resolved path is compared in its cleaned form
  // below.
  a.escribirAcceso(QStringLiteral("  ") + QFileInfo(a.base.ruta()).fileName() + QStringLiteral("  \r\nModo Ejecuc:NORMAL\r\n"));
  agente.reintentarArranque();
  ASSERT_TRUE(agente.iniciado()) << agente.motivoFallo().toStdString();
  // A successful start turns on the operations timer and turns off the retry timer.
  EXPECT_TRUE(agente.timerOps.isActive());
  EXPECT_FALSE(agente.reintentoArranque().isActive());
  EXPECT_EQ(agente.rutaBaseDatos(), QDir::cleanPath(a.base.ruta()));
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Sincronizador iniciado")));
  a.tic();
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);
}

// Returns an empty array when the file cannot be opened, since readAll on an unopened QFile
// returns no bytes; the tests compare its result before and after.
QByteArray leer(const QString& ruta) {
  QFile f(ruta);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Three files that are not the agent's database (empty, plain text, SQLite with another schema)
// must be refused at start and on retry. Their bytes must stay the same, and no -wal or -journal
// file may appear beside them.
TEST(EstadoAgente, ArchivoRechazadoQuedaIntacto) {
  struct Caso {
    const char* nombre;
    std::function<void(const QString&)> crear;
  };
  const Caso casos[] = {
      {"vacio", [](const QString& r) { QFile f(r); f.open(QIODevice::WriteOnly); }},
      {"texto", [](const QString& r) { QFile f(r); f.open(QIODevice::WriteOnly); f.write("no soy una base de datos\n"); }},
      {"otro esquema",
       [](const QString& r) {
         // The SQLite C API writes a well-formed database holding only its own table, so the file
         // passes as SQLite but lacks the agent's tables.
         sqlite3* db = nullptr;
         sqlite3_open(r.toUtf8().constData(), &db);
         sqlite3_exec(db, "CREATE TABLE otra (x); INSERT INTO otra VALUES (1);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& c : casos) {
    AgentePrueba a;
    const QString ruta = a.base.carpeta() + QStringLiteral("/ajeno.mdb");
    c.crear(ruta);
    const QByteArray antes = leer(ruta);
    // The access file holds the absolute path, so the refusal cannot be blamed on path resolution.
    a.escribirAcceso(ruta + QStringLiteral("\r\nModo Ejecuc:NORMAL\r\n"));
    auto& agente = a.iniciar();
    EXPECT_FALSE(agente.iniciado()) << c.nombre;
    EXPECT_TRUE(a.avisos.consolaContiene(ruta)) << c.nombre;
    // The retry must also leave the file alone.
    agente.reintentarArranque();
    EXPECT_EQ(leer(ruta), antes) << c.nombre;
    // SQLite creates these side files when it writes to a database, so their absence shows nothing
    // was written.
    EXPECT_FALSE(QFile::exists(ruta + QStringLiteral("-wal"))) << c.nombre;
    EXPECT_FALSE(QFile::exists(ruta + QStringLiteral("-journal"))) << c.nombre;
  }
}

// Constructed with a limit of 200 and 3: the checks show at most 200 bytes per file and three
// rotated copies (.1 to .3), with no .4.
TEST(Bitacora, FechaUnaLineaYRotacionPorTamano) {
  QTemporaryDir dir;
  RelojFijo reloj;
  // The sub folder does not exist yet; the file being found later shows that abrir creates it.
  const QString ruta = dir.path() + QStringLiteral("/sub/sede.log");
  Bitacora b(reloj, 200, 3);
  // Before a file is known the lines wait for it.
  b.anotar(QStringLiteral("uno\r\ndos"));
  b.abrir(ruta);
  reloj.avanzar(1);
  b.anotar(QStringLiteral("tres"));
  EXPECT_EQ(leer(ruta), QByteArray("2026-12-07 10:30:00 uno\\ndos\n2026-12-07 10:30:01 tres\n"));
  // Each line takes about 55 to 56 bytes: a 20-character stamp, the text and a newline. A 200-byte
  // file therefore holds three lines, and forty entries rotate many times.
  for (int i = 0; i < 40; ++i) b.anotar(QStringLiteral("entrada %1 de la prueba de rotacion").arg(i));
  for (const char* sufijo : {"", ".1", ".2", ".3"}) {
    const QString r = ruta + QLatin1String(sufijo);
    ASSERT_TRUE(QFile::exists(r)) << sufijo;
    EXPECT_LE(QFileInfo(r).size(), 200) << sufijo;
  }
  EXPECT_FALSE(QFile::exists(ruta + QStringLiteral(".4")));
  EXPECT_TRUE(leer(ruta).endsWith("entrada 39 de la prueba de rotacion\n"));
  EXPECT_TRUE(leer(ruta + QStringLiteral(".1")).contains("entrada 3"));
}

// A headless agent with its log: standard output and the file hold the same dated lines, and
// idle cycles write nothing unless verbose.
TEST(Bitacora, CiclosEnReposoNoEscribenNada) {
  // The same run is made quiet and verbose; only verbose may write during idle cycles.
  for (bool detallado : {false, true}) {
    AgentePrueba a;
    QTemporaryDir dir;
    // In-memory buffers take standard output and error so their bytes can be compared with the log
    // file.
    QBuffer salida, errores;
    salida.open(QIODevice::ReadWrite);
    errores.open(QIODevice::ReadWrite);
    AvisosConsola avisos(salida, errores);
    Bitacora bitacora(a.reloj);
    // Each log line is echoed to the output buffer, which is why the file and the buffer must end
    // up equal.
    bitacora.setEco(&salida);
    avisos.setBitacora(&bitacora, detallado);
    // The tray is given a function that passes its lines on to the console notices, so tray events
    // reach the same log.
    clsSystray bandeja(false, [&avisos](const QString& l) { avisos.escribirLinea(l); });
    avisos.setBandeja(&bandeja);
    auto c = a.configuracion();
    c.rutaBitacora = dir.path() + QStringLiteral("/sede.log");
    c.rutaEstado = dir.path() + QStringLiteral("/sede.estado");
    Sincronizador agente(c, avisos, a.reloj, bandeja);
    agente.setBitacora(&bitacora);
    // cargar(nullptr) starts the agent with no window.
    agente.cargar(nullptr);
    ASSERT_TRUE(agente.iniciado());
    // Each tic waits until neither a reply nor a connection is pending, so the next tic starts a
    // new step.
    auto tic = [&] {
      agente.timerOps_Timer();
      esperarHasta([&] { return !agente.enEspera() && !agente.esperandoConexion(); });
    };
    // Three tics are one whole cycle; its first step logs the state change, and the size after it
    // is the baseline.
    for (int i = 0; i < 3; ++i) tic();  // the first cycle changes the state
    const qint64 tras1 = salida.size();
    // Six more tics are two idle cycles: quiet mode must add nothing, while verbose adds at least
    // the HTTP request lines.
    for (int i = 0; i < 6; ++i) tic();
    if (detallado)
      EXPECT_GT(salida.size(), tras1);
    else
      EXPECT_EQ(salida.size(), tras1) << salida.data().mid(tras1).toStdString();
    EXPECT_EQ(leer(c.rutaBitacora), salida.data());
    EXPECT_TRUE(salida.data().contains("2026-12-07 10:30:00 Estado: Sincronizacion satisfactoria\n"));
    EXPECT_EQ(salida.data().contains("Peticion HTTP"), detallado);

    // A cycle that moves records is one line.
    a.servidor.encolar(200, "dato=[{\"id\":\"9\",\"Servicio\":\"2\",\"Tabla\":\"24\",\"Origen\":\"000000009900001\",\"Destino\":\"" +
                                a.base.sitio().toUtf8() + "\",\"Funcion\":\"A\",\"Enviado\":\"0\"}]\r\n");
    // Even in quiet mode, a cycle that stores a record writes a single line reporting it.
    tic();
    EXPECT_TRUE(salida.data().contains("Recibidos 1 registros del servidor")) << salida.data().toStdString();
    agente.descargar();
  }
}

// consultarEstado builds its code, JSON and text from the folder, a given time and the status file
// path. The test moves through stopped (no agent), degraded (no exchange yet), good, degraded
// (over five minutes idle) and stopped (unreadable database).
TEST(ConsultaEstado, InformeYCodigos) {
  AgentePrueba a;
  QTemporaryDir dir;
  auto c = a.configuracion();
  c.rutaEstado = dir.path() + QStringLiteral("/sede.estado");
  const QString carpeta = a.base.carpeta();
  // No agent yet: not running.
  InformeEstado i = consultarEstado(carpeta, a.reloj.ahora(), c.rutaEstado);
  EXPECT_EQ(i.codigo, InformeEstado::kDetenido);
  EXPECT_EQ(i.json.value(QStringLiteral("sitio")).toString(), a.base.sitio());
  EXPECT_TRUE(i.texto.contains(QStringLiteral("Sincronizador: detenido")));

  // The test holds the lock on Acceso.lock before starting the agent; the reports that follow
  // count the agent as running (enMarcha).
  QLockFile bloqueo(carpeta + QStringLiteral("/Acceso.lock"));
  ASSERT_TRUE(bloqueo.tryLock(0));
  auto& agente = a.iniciar(c);
  i = consultarEstado(carpeta, a.reloj.ahora(), c.rutaEstado);
  EXPECT_EQ(i.codigo, InformeEstado::kDegradado) << i.texto.toStdString();  // no exchange yet
  a.tic();
  // The row is inserted after the last tic, so the "Por enviar" count of 1 shows that the report
  // counts the database at query time.
  a.base.dao().comando(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) "
                                      "VALUES (1, '24', '%1', '000000000000000', 'A', False)")
                           .arg(a.base.sitio()));
  i = consultarEstado(carpeta, a.reloj.ahora(), c.rutaEstado);
  EXPECT_EQ(i.codigo, InformeEstado::kBien) << i.texto.toStdString();
  EXPECT_EQ(i.json.value(QStringLiteral("nombre")).toString(), QStringLiteral("Restaurante de Prueba"));
  EXPECT_EQ(i.json.value(QStringLiteral("ultimoIntercambio")).toString(), QStringLiteral("2026-12-07 10:30:00"));
  EXPECT_EQ(i.json.value(QStringLiteral("porEnviar")).toInteger(), 1);
  EXPECT_EQ(i.json.value(QStringLiteral("porAplicar")).toInteger(), 0);
  EXPECT_EQ(i.json.value(QStringLiteral("baseDatos")).toString(), a.base.ruta());
  EXPECT_TRUE(i.json.value(QStringLiteral("enMarcha")).toBool());
  EXPECT_TRUE(i.texto.contains(QStringLiteral("Por enviar: 1\n")));
  // Five minutes without an exchange: degraded.
  i = consultarEstado(carpeta, a.reloj.ahora().addSecs(301), c.rutaEstado);
  EXPECT_EQ(i.codigo, InformeEstado::kDegradado);
  EXPECT_TRUE(i.json.value(QStringLiteral("problemas")).toArray().first().toString().contains(QStringLiteral("5 minutos")));
  agente.descargar();

  // A database that cannot be read: stopped, whatever the lock says.
  a.escribirAcceso(carpeta + QStringLiteral("/no-existe.sqlite\r\n"));
  i = consultarEstado(carpeta, a.reloj.ahora(), c.rutaEstado);
  EXPECT_EQ(i.codigo, InformeEstado::kDetenido);
  EXPECT_TRUE(i.texto.contains(QStringLiteral("no se puede leer la base de datos")));
}

}  // namespace
