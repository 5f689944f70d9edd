// The sync cycle against a real HTTP server on 127.0.0.1: the bytes of the requests, what
// the answers store and mark, the error paths, the watchdog and a whole cycle.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QTcpServer>

#include "agente_prueba.h"
#include "core/conversiones.h"
#include "db/conexion.h"
#include "queue/cola_comunicaciones.h"

namespace {

// A fetch answer holding an empty list, for exchanges that should store nothing.
const QByteArray kVacio = "dato=[]\r\n";

// Builds the exact bytes of a request: HTTP/1.0 headers, Content-Length from the body's character
// count, then the body and a CR LF that Content-Length leaves out. Windows-1252 uses one byte per
// character, so the character count equals the byte count.
QByteArray peticionEsperada(const QString& cuerpo) {
  const QString texto = QStringLiteral(
                            "POST / HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: %1\r\n\r\n")
                            .arg(cuerpo.size()) +
                        cuerpo + QStringLiteral("\r\n");
  return vb::aWindows1252(texto);
}

// A general-ledger row (table code 24) for this site; the apply pass copies it by position.
QByteArray registroContable(const QString& sitio, const QString& id) {
  // %1 takes the server's id and %2 the destination site; the other fields are fixed.
  return QStringLiteral(
             "{\"id\":\"%1\",\"Servicio\":\"2\",\"Tabla\":\"24\",\"Origen\":\"000000009900001\",\"Destino\":\"%2\","
             "\"Funcion\":\"A\",\"Enviado\":\"0\",\"Campo1\":\"\",\"Campo2\":\"07/12/2026\",\"Campo3\":\"110505\","
             "\"Campo4\":\"\",\"Campo5\":\"Ajuste de prueba\",\"Campo6\":\"1500\"}")
      .arg(id, sitio)
      .toUtf8();
}

// Returns -1 when no row matches, so callers can assert on a positive id.
int idDe(AgentePrueba& a, const QString& where) {
  auto rs = a.base.dao().Query(QStringLiteral("SELECT id FROM COMUNICACIONES WHERE ") + where);
  return DAO_Conexion::RsVacio(rs) ? -1 : vb::CLng(rs->value(QStringLiteral("id")));
}

// The fetch posts getData with this site's id; after it the step is 1 and the tip shows a good
// exchange.
TEST(Intercambio, PeticionDeDatosByteAByte) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  ASSERT_TRUE(agente.iniciado()) << agente.motivoFallo().toStdString();
  a.tic();
  ASSERT_EQ(a.servidor.peticiones.size(), 1);
  EXPECT_EQ(a.servidor.peticiones[0], peticionEsperada(QStringLiteral("r=servicio/getData&idSyA=") + a.base.sitio()));
  EXPECT_EQ(agente.operacionActual(), 1);
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("Peticion HTTP: \r\n--")));
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("Conectandose al servidor...")));
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("Conectado, enviando datos...")));
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado);
  EXPECT_EQ(a.bandeja.TooltipText().section(QLatin1Char('\n'), 1, 1), QStringLiteral("Sincronizacion satisfactoria"));
}

// The row's text holds & and =. The request carries the batch after "&dato=" exactly as
// getComunicacion built it beforehand. An answer listing the row's id in "valor" marks only that
// row sent.
TEST(Intercambio, EnvioByteAByteYRespuestaQueMarcaElLote) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  a.base.dao().comando(QStringLiteral(
      "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2) "
      "VALUES (2, 24, '%1', '000000000000000', 'A', False, 'Peña & Cía', 'a=b')")
                           .arg(a.base.sitio()));
  const int id = idDe(a, QStringLiteral("Servicio = 2"));
  const QString lote = ColaComunicaciones(a.base.dao()).getComunicacion();
  // The test treats "null" as no batch, so this assertion checks that the row was picked up.
  ASSERT_NE(lote, QStringLiteral("null"));

  a.tic();  // fetch, answered with nothing
  a.servidor.encolar(200, QStringLiteral("dato=[{\"valor\":\"%1\"}]\r\n").arg(id).toUtf8());
  a.tic();  // send
  ASSERT_EQ(a.servidor.peticiones.size(), 2);
  EXPECT_EQ(a.servidor.peticiones[1],
            peticionEsperada(QStringLiteral("r=servicio/setData&idSyA=") + a.base.sitio() + QStringLiteral("&dato=") + lote));
  EXPECT_EQ(agente.operacionActual(), 2);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Enviado = True")), 1);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Enviado = True AND id = %1").arg(id)), 1);
}

// With nothing queued, the send opens no connection: the server sees only the fetch's.
TEST(Intercambio, SinDatosNoSeAbreConexion) {
  AgentePrueba a;
  a.iniciar();
  a.tic();
  a.tic();
  EXPECT_EQ(a.servidor.conexiones, 1);
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("No hay datos para enviar")));
  EXPECT_EQ(a.agente->operacionActual(), 2);
}

// The same record twice in one answer must give one stored row (Campo40 holding the server id) and
// one acknowledgement row (Servicio 0, Campo1 the id). This must also hold when the answer arrives
// in 7-byte pieces. One "Respuesta" line shows it was processed once.
TEST(Intercambio, RespuestaDeDatosSeGuardaUnaVezAunqueLleguePartida) {
  struct Caso {
    const char* nombre;
    int trozo;
  };
  for (const Caso& c : {Caso{"entera", 0}, Caso{"en trozos de 7 bytes", 7}}) {
    AgentePrueba a;
    a.iniciar();
    const QByteArray r = registroContable(a.base.sitio(), QStringLiteral("501"));
    // The same record twice in one answer, and once more in the next fetch.
    a.servidor.encolar({ServidorPrueba::http(200, "dato=[" + r + "," + r + "]\r\n"), c.trozo});
    a.tic();
    EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Campo40 = '501'")), 1) << c.nombre;
    EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Servicio = 0 AND Campo1 = '501'")), 1)
        << c.nombre;
    EXPECT_EQ(a.avisos.consola.count(QStringLiteral("Respuesta: --")), 1) << c.nombre;
    EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Sincronizado) << c.nombre;
  }
}

// A 500 status with a valid body stores nothing, sets Error and ends the wait.
TEST(Intercambio, Estado500NoHaceNada) {
  AgentePrueba a;
  a.iniciar();
  a.servidor.encolar(500, "dato=[" + registroContable(a.base.sitio(), QStringLiteral("9")) + "]\r\n");
  a.tic();
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("Ninguna accion realizada")));
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES")), 0);
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  EXPECT_FALSE(a.agente->enEspera());
}

// A list that does not parse stores nothing at all.
TEST(Intercambio, DatoQueNoSeLeeNoGuardaNada) {
  AgentePrueba a;
  a.iniciar();
  a.servidor.encolar(200, "dato=[{\"id\":\"1\",\"Tabla\":]\r\n");
  a.tic();
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES")), 0);
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
}

// The limit is 1000 bytes, and forty records of about 300 bytes each arrive in 100-byte pieces, so
// the answer is dropped partway. The send and apply tics that follow open no connection, and the
// next fetch is the second request.
TEST(Intercambio, RespuestaDemasiadoGrandeSeAbandona) {
  AgentePrueba a;
  auto c = a.configuracion();
  c.maximoRespuesta = 1000;
  a.iniciar(c);
  QByteArray lista = "dato=[";
  for (int i = 1; i <= 40; ++i) lista += registroContable(a.base.sitio(), QString::number(i)) + (i < 40 ? "," : "");
  a.servidor.encolar({ServidorPrueba::http(200, lista + "]\r\n"), 100});
  a.tic();
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("se abandona sin procesar")));
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES")), 0);
  EXPECT_FALSE(a.agente->enEspera());
  // The next exchange works normally.
  a.tic();
  a.tic();
  a.tic();
  EXPECT_EQ(a.servidor.peticiones.size(), 2);
}

TEST(Intercambio, ConexionRechazadaConYSinAviso) {
  // The setting "Mostrar aviso de no conexion" is tried on and off; only the balloon depends on
  // it.
  for (const char* aviso : {"1", "0"}) {
    AgentePrueba a;
    a.base.dao().comando(
        QStringLiteral("UPDATE XX0100 SET DESCRIPCION = '%1' WHERE NOMBRE = 'Mostrar aviso de no conexion'").arg(aviso));
    auto c = a.configuracion();
    {
      // The server takes a free port and closes at the end of the block, leaving a port where
      // connects are refused.
      QTcpServer cerrado;
      cerrado.listen(QHostAddress::LocalHost, 0);
      c.puerto = cerrado.serverPort();
    }
    auto& agente = a.iniciar(c);
    a.tic();
    EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Error de conexion (%1): ")
                                             .arg(static_cast<int>(QAbstractSocket::ConnectionRefusedError))))
        << aviso;
    EXPECT_FALSE(agente.enEspera());
    // A failed fetch still moves the step to 1.
    EXPECT_EQ(agente.operacionActual(), 1);
    if (QByteArray(aviso) == "1") {
      EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
      EXPECT_EQ(a.bandeja.TooltipText().section(QLatin1Char('\n'), 1, 1), QStringLiteral("Error de conexion"));
      EXPECT_TRUE(a.bandeja.globoVisible());
      EXPECT_EQ(a.bandeja.globo().titulo, QStringLiteral("Errro de Conexión"));
      EXPECT_EQ(a.bandeja.globo().icono, 3);
      EXPECT_EQ(a.bandeja.globo().tiempoMs, 30000);
    } else {
      // The setting silences the balloon only: the picture does not hide the failure.
      EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
      EXPECT_FALSE(a.bandeja.globoVisible());
    }
    // The cycle goes on: send (nothing queued), apply, fetch again.
    a.tic();
    a.tic();
    a.tic();
    EXPECT_EQ(agente.operacionActual(), 1);
    EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("No hay datos para enviar")));
  }
}

TEST(Intercambio, ConexionMudaEsErrorYLosTicsDeLaEsperaNoAbrenOtra) {
  // A listening socket whose accept queue is full: the kernel drops further connection
  // requests, so a connect neither succeeds nor fails.
  const int escucha = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
  // A backlog of 0 with three pending connects fills the queue, so a later connect hangs.
  ASSERT_EQ(::listen(escucha, 0), 0);
  socklen_t largo = sizeof dir;
  ::getsockname(escucha, reinterpret_cast<sockaddr*>(&dir), &largo);
  std::vector<int> relleno;
  for (int i = 0; i < 3; ++i) {
    relleno.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(relleno.back(), reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  }
  // A condition that never holds makes this a plain 100 ms wait for the fill connects to settle.
  esperarHasta([] { return false; }, 100);

  AgentePrueba a;
  auto c = a.configuracion();
  c.puerto = ntohs(dir.sin_port);
  // A 300 ms connection limit keeps the hang short.
  c.esperaConexionMs = 300;
  auto& agente = a.iniciar(c);
  int ticsEnEspera = 0;
  // When the socket starts connecting, a tic is scheduled 20 ms later, while the connection is
  // still pending.
  QObject::connect(&agente.wskConection, &QAbstractSocket::stateChanged, &agente, [&](QAbstractSocket::SocketState e) {
    if (e == QAbstractSocket::ConnectingState)
      QTimer::singleShot(20, &agente, [&] {
        ++ticsEnEspera;
        agente.timerOps_Timer();
      });
  });
  // The checks right after this call show that it returns only after the connect gave up, with the
  // nested tic already run. That tic opened no second connection, since there is one
  // "Conectandose" line.
  agente.timerOps_Timer();
  EXPECT_EQ(ticsEnEspera, 1);
  EXPECT_EQ(a.avisos.consola.count(QStringLiteral("Conectandose al servidor...")), 1);
  EXPECT_TRUE(a.avisos.consolaContiene(
      QStringLiteral("Error de conexion (%1): ").arg(static_cast<int>(QAbstractSocket::SocketTimeoutError))));
  EXPECT_EQ(agente.operacionActual(), 1);
  EXPECT_FALSE(agente.enEspera());
  for (int fd : relleno) ::close(fd);
  ::close(escucha);
}

// 250 waiting tics keep the wait and count in ticsEspera; the 251st gives up, resets the count and
// drops the picture to Desconectado. The step stays at 1, so the next tic runs the send.
TEST(Intercambio, WatchdogAbandonaLaEsperaTras251Tics) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  // The queued response makes the server never answer the fetch.
  a.servidor.encolar({QByteArray(), 0, true});
  agente.timerOps_Timer();
  ASSERT_TRUE(esperarHasta([&] { return a.servidor.peticiones.size() == 1; }));
  ASSERT_TRUE(agente.enEspera());
  for (int i = 0; i < 250; ++i) agente.timerOps_Timer();
  EXPECT_TRUE(agente.enEspera());
  EXPECT_EQ(agente.ticsEspera(), 250);
  EXPECT_EQ(agente.operacionActual(), 1);
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Conectado);
  agente.timerOps_Timer();  // the 251st waiting tick gives up
  EXPECT_FALSE(agente.enEspera());
  EXPECT_EQ(agente.ticsEspera(), 0);
  // The icon no longer claims an exchange under way.
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Desconectado);
  EXPECT_FALSE(a.avisos.consola.contains(QStringLiteral("No hay datos para enviar")));
  agente.timerOps_Timer();  // the next one performs the send
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("No hay datos para enviar")));
  EXPECT_EQ(agente.operacionActual(), 2);
}

// The pause keeps the cycle's position. After fetch and send, a record that arrives while paused
// is applied by the first tic after resuming, and the step returns to 0.
TEST(Intercambio, PausaYReanudacionRetomanDondeQuedo) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  int pausas = 0, reanudaciones = 0;
  QObject::connect(&agente, &Sincronizador::pausaCambiada, [&](bool p) { ++(p ? pausas : reanudaciones); });
  ASSERT_TRUE(agente.timerOps.isActive());
  EXPECT_EQ(agente.timerOps.interval(), a.configuracion().intervaloMs);
  // The operations timer runs as a PreciseTimer.
  EXPECT_EQ(agente.timerOps.timerType(), Qt::PreciseTimer);
  a.tic();
  a.tic();
  ASSERT_EQ(agente.operacionActual(), 2);
  agente.Command1_Click();
  EXPECT_FALSE(agente.timerOps.isActive());
  a.base.dao().comando(QStringLiteral(
      "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo2, Campo3, Campo5) "
      "VALUES (2, 24, '000000009900001', '%1', 'A', False, '07/12/2026', '110505', 'En pausa')")
                           .arg(a.base.sitio()));
  agente.Command1_Click();
  EXPECT_TRUE(agente.timerOps.isActive());
  EXPECT_EQ(pausas, 1);
  EXPECT_EQ(reanudaciones, 1);
  a.tic();  // apply first
  EXPECT_EQ(agente.operacionActual(), 0);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM CONGEN WHERE Detalle = 'En pausa'")), 1);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES")), 0);
}

TEST(Intercambio, CicloCompletoObtenerEnviarAplicarYPurgar) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  int vaciados = 0;
  QObject::connect(&agente, &Sincronizador::consolaVaciada, [&] { ++vaciados; });
  a.servidor.encolar(200, "dato=[" + registroContable(a.base.sitio(), QStringLiteral("8801")) + "]\r\n");
  a.tic();  // 0: fetch stores the record and queues its acknowledgement
  EXPECT_EQ(agente.operacionActual(), 1);
  // The acknowledgement row has Servicio 0 and the server's id in Campo1.
  const int acuse = idDe(a, QStringLiteral("Servicio = 0 AND Campo1 = '8801'"));
  ASSERT_GT(acuse, 0);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Campo40 = '8801'")), 1);

  // The answer acknowledges it by the local id of that row.
  a.servidor.encolar(200, QStringLiteral("dato=[{\"valor\":\"%1\"}]\r\n").arg(acuse).toUtf8());
  a.tic();  // 1: send carries the acknowledgement, the answer marks it
  EXPECT_EQ(agente.operacionActual(), 2);
  ASSERT_EQ(a.servidor.peticiones.size(), 2);
  EXPECT_TRUE(a.servidor.peticiones[1].contains("\"Campo1\":\"8801\""));
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Enviado = True AND id = %1").arg(acuse)), 1);

  a.tic();  // 2: apply and purge
  EXPECT_EQ(agente.operacionActual(), 0);
  // The apply copies the record's Campo5 and Campo3 into CONGEN's Detalle and Cuenta, and the
  // purge then empties COMUNICACIONES.
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM CONGEN WHERE Detalle = 'Ajuste de prueba' AND Cuenta = '110505'")), 1);
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES")), 0);
  // Each of the three operations clears the console once.
  EXPECT_EQ(vaciados, 3);

  a.tic();  // 0 again
  EXPECT_EQ(a.servidor.peticiones.size(), 3);
  EXPECT_TRUE(a.servidor.peticiones[2].contains("r=servicio/getData"));
}

// With COMUNICACIONES dropped, each step reports its own error, and the cycle still moves: apply
// and purge end at step 0, the fetch's store fails with Error and no wait, and the send ends at
// step 2.
TEST(Intercambio, FallosDeBaseDeDatosSeInformanYElCicloSigue) {
  AgentePrueba a;
  auto& agente = a.iniciar();
  a.tic();
  a.tic();
  ASSERT_EQ(agente.operacionActual(), 2);
  a.base.dao().conexion().ejecutarGuion(QStringLiteral("DROP TABLE COMUNICACIONES"));
  a.tic();
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Error al aplicar comunicaciones")));
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Error al purgar enviados")));
  EXPECT_EQ(agente.operacionActual(), 0);

  a.servidor.encolar(200, "dato=[" + registroContable(a.base.sitio(), QStringLiteral("3")) + "]\r\n");
  a.tic();
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Error al procesar la respuesta"))) << a.avisos.consola.join('\n').toStdString();
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  EXPECT_FALSE(agente.enEspera());
  a.tic();
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Error al enviar datos")));
  EXPECT_EQ(agente.operacionActual(), 2);
}

// With a limit of one tic, the agent ends only when the fetch's answer, sent in 3-byte pieces, is
// fully handled. Then the timer stops, and later tics send nothing.
TEST(Intercambio, LimiteDeTicsTerminaAlAcabarElIntercambio) {
  AgentePrueba a;
  auto c = a.configuracion();
  c.limiteTics = 1;
  auto& agente = a.iniciar(c);
  int terminados = 0;
  QObject::connect(&agente, &Sincronizador::terminado, [&] { ++terminados; });
  a.servidor.encolar({ServidorPrueba::http(200, kVacio), 3});
  agente.timerOps_Timer();
  EXPECT_EQ(terminados, 0);  // the fetch is still being answered
  EXPECT_TRUE(esperarHasta([&] { return terminados == 1; }));
  EXPECT_FALSE(agente.timerOps.isActive());
  agente.timerOps_Timer();
  EXPECT_EQ(terminados, 1);
  EXPECT_EQ(a.servidor.peticiones.size(), 1);
}

// The watchdog gives up on a fetch whose socket stays open. When the late answer arrives, it is
// still handled as the fetch's, storing the record and its acknowledgement, and the exchange
// returns to Libre.
TEST(Intercambio, RespuestaTardiaVaALaPeticionQueLaPidio) {
  // A server that holds the answer to the fetch until the test sends it.
  QTcpServer lento;
  ASSERT_TRUE(lento.listen(QHostAddress::LocalHost, 0));
  QPointer<QTcpSocket> conexion;
  QObject::connect(&lento, &QTcpServer::newConnection, [&] { conexion = lento.nextPendingConnection(); });
  AgentePrueba a;
  auto c = a.configuracion();
  c.puerto = lento.serverPort();
  auto& agente = a.iniciar(c);
  agente.timerOps_Timer();  // fetch
  QByteArray peticion;
  // Reads until the request ends with the site and CR LF, meaning its whole body arrived.
  ASSERT_TRUE(esperarHasta([&] {
    if (conexion) peticion += conexion->readAll();
    return peticion.endsWith(vb::aWindows1252(a.base.sitio()) + "\r\n");
  }));
  ASSERT_TRUE(agente.enEspera());
  EXPECT_EQ(agente.peticion(), Sincronizador::Peticion::Obtener);
  // One more tic than kTicsWatchdog ends the wait.
  for (int i = 0; i <= Sincronizador::kTicsWatchdog; ++i) agente.timerOps_Timer();
  ASSERT_FALSE(agente.enEspera());
  // The send finds nothing queued and opens no connection: the fetch's stays open.
  agente.timerOps_Timer();
  EXPECT_TRUE(a.avisos.consola.contains(QStringLiteral("No hay datos para enviar")));
  ASSERT_EQ(agente.paso(), Sincronizador::Paso::Aplicar);
  EXPECT_EQ(agente.peticion(), Sincronizador::Peticion::Obtener);

  conexion->write(ServidorPrueba::http(
      200, "dato=[" + registroContable(a.base.sitio(), QStringLiteral("7701")) + "]\r\n"));
  // Closing the connection marks the end of the HTTP/1.0 answer.
  conexion->disconnectFromHost();
  ASSERT_TRUE(esperarHasta([&] { return agente.peticion() == Sincronizador::Peticion::Ninguna; }));
  // The answer is the fetch's: its record is stored, not read as a send's confirmation.
  EXPECT_EQ(a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Campo40 = '7701'")), 1);
  EXPECT_EQ(
      a.contar(QStringLiteral("SELECT count(*) FROM COMUNICACIONES WHERE Servicio = 0 AND Campo1 = '7701'")),
      1);
  EXPECT_EQ(agente.intercambio(), Sincronizador::Intercambio::Libre);
}

}  // namespace
