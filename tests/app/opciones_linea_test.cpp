// The command line and the headless notices.
#include <gtest/gtest.h>

#include <QBuffer>

#include "app/avisos_consola.h"
#include "app/opciones_linea.h"
#include "tray/cls_systray.h"

namespace {

using Accion = OpcionesLinea::Accion;

// Prepends the program name, which the parser reads as the first argument and does not treat as an
// option.
OpcionesLinea analizar(QStringList args) {
  args.prepend(QStringLiteral("tamsel-sync"));
  return analizarLinea(args);
}

// With no arguments: run mode, loopback at port 80, 800 ms ticks, no tick limit, a window, and no
// configuration folder chosen.
TEST(OpcionesLinea, PorDefectoEjecutaContraLoopbackPuerto80) {
  const auto o = analizar({});
  EXPECT_EQ(o.accion, Accion::Ejecutar);
  EXPECT_EQ(o.servidor, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(o.puerto, 80);
  EXPECT_EQ(o.intervaloMs, 800);
  EXPECT_EQ(o.limiteTics, 0);
  EXPECT_FALSE(o.sinVentana);
  EXPECT_TRUE(o.carpetaConfiguracion.isEmpty());
}

TEST(OpcionesLinea, OpcionesDelAgente) {
  const auto o = analizar({"--config-dir", "/srv/sede1", "--server", "10.0.0.5:8080", "--headless", "--tick-ms", "50",
                           "--ticks", "12"});
  ASSERT_EQ(o.accion, Accion::Ejecutar) << o.error.toStdString();
  EXPECT_EQ(o.carpetaConfiguracion, QStringLiteral("/srv/sede1"));
  EXPECT_EQ(o.servidor, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(o.puerto, 8080);
  EXPECT_TRUE(o.sinVentana);
  EXPECT_EQ(o.intervaloMs, 50);
  EXPECT_EQ(o.limiteTics, 12);
}

TEST(OpcionesLinea, CrearBase) {
  // Client and branch are kept as given, text and leading zero included, such as "ACME" and "01".
  const auto o = analizar({"--create-db", "/tmp/s.db", "--client", "ACME", "--branch", "01", "--name", "La Esquina"});
  ASSERT_EQ(o.accion, Accion::CrearBase) << o.error.toStdString();
  EXPECT_EQ(o.rutaBaseNueva, QStringLiteral("/tmp/s.db"));
  EXPECT_EQ(o.codigoCliente, QStringLiteral("ACME"));
  EXPECT_EQ(o.codigoSucursal, QStringLiteral("01"));
  EXPECT_EQ(o.nombre, QStringLiteral("La Esquina"));
}

TEST(OpcionesLinea, ComandosDeRegistrosFallidos) {
  // id is 0 where no single record is named: --failed and "--retry all".
  const struct {
    QStringList args;
    Accion accion;
    int32_t id;
  } casos[] = {
      {{"--failed"}, Accion::Fallidos, 0},
      {{"--config-dir", "/srv/s", "--retry", "all"}, Accion::Reintentar, 0},
      {{"--retry", "17"}, Accion::Reintentar, 17},
      {{"--discard", "17", "--config-dir", "/srv/s"}, Accion::Descartar, 17},
      {{"--retry", "x"}, Accion::Error, 0},
      {{"--discard", "all"}, Accion::Error, 0},
      {{"--failed", "--discard", "3"}, Accion::Error, 0},
      {{"--failed", "--headless"}, Accion::Error, 0},
  };
  for (const auto& c : casos) {
    const auto o = analizar(c.args);
    EXPECT_EQ(o.accion, c.accion) << c.args.join(' ').toStdString();
    // idRegistro is checked only for successful parses.
    if (o.accion != Accion::Error) {
      EXPECT_EQ(o.idRegistro, c.id) << c.args.join(' ').toStdString();
    }
  }
  // A limit of 4000000 bytes is accepted, but 10 is rejected.
  EXPECT_EQ(analizar({"--max-send-bytes", "4000000"}).maximoEnvio, 4000000);
  EXPECT_EQ(analizar({"--max-send-bytes", "10"}).accion, Accion::Error);
}

TEST(OpcionesLinea, AyudaYVersion) {
  EXPECT_EQ(analizar({"--help"}).accion, Accion::Ayuda);
  EXPECT_EQ(analizar({"--version"}).accion, Accion::Version);
  EXPECT_TRUE(analizar({"--help"}).textoAyuda.contains(QStringLiteral("--create-db")));
}

TEST(OpcionesLinea, ErroresDeLinea) {
  // Rejected cases: zero or non-numeric tick interval, negative tick count, port 0 or above 65535,
  // empty host, unclosed bracket, --create-db without both --client and --branch, --client alone,
  // --create-db with --headless, unknown option, stray word, and --config-dir without a value.
  const QList<QStringList> malos = {
      {"--tick-ms", "0"},          {"--tick-ms", "rapido"}, {"--ticks", "-1"},
      {"--server", "host:0"},      {"--server", "host:70000"}, {"--server", ":80"},
      {"--server", "[::1"},        {"--create-db", "/tmp/x.db"}, {"--create-db", "/tmp/x.db", "--client", "A"},
      {"--client", "A"},           {"--create-db", "/tmp/x.db", "--client", "A", "--branch", "1", "--headless"},
      {"--desconocida"},           {"sobrante"},           {"--config-dir"},
  };
  for (const auto& args : malos) {
    const auto o = analizar(args);
    EXPECT_EQ(o.accion, Accion::Error) << args.join(' ').toStdString();
    // Every rejection must carry an explanation in error.
    EXPECT_FALSE(o.error.isEmpty()) << args.join(' ').toStdString();
  }
}

TEST(OpcionesLinea, Servidores) {
  // tls defaults to false, so plain entries need only host and port.
  struct Caso {
    const char* texto;
    const char* host;
    int puerto;
    bool tls = false;
  };
  // Without a port, plain servers get 80 and https gets 443; the scheme is matched without regard
  // to case, and a trailing slash is accepted.
  const Caso casos[] = {{"127.0.0.1", "127.0.0.1", 80},
                        {"servidor.local:8081", "servidor.local", 8081},
                        {"[::1]:9000", "::1", 9000},
                        {"[::1]", "::1", 80},
                        {"https://hub.example.com", "hub.example.com", 443, true},
                        {"HTTPS://hub.example.com:8443/", "hub.example.com", 8443, true},
                        {"https://[::1]:8443", "::1", 8443, true},
                        {"http://127.0.0.1:8080", "127.0.0.1", 8080, false}};
  for (const auto& c : casos) {
    QString host;
    uint16_t puerto = 0;
    // tls starts as the opposite of the expected value, so a pass shows leerServidor really wrote
    // it.
    bool tls = !c.tls;
    ASSERT_TRUE(leerServidor(QString::fromLatin1(c.texto), host, puerto, &tls)) << c.texto;
    EXPECT_EQ(host, QString::fromLatin1(c.host));
    EXPECT_EQ(puerto, c.puerto);
    EXPECT_EQ(tls, c.tls) << c.texto;
  }
  // Rejected: https with no host, a path after the host, a scheme other than http or https, and
  // port 0.
  for (const char* malo : {"https://", "https://host/ruta", "ftp://host", "https://host:0"}) {
    QString host;
    uint16_t puerto = 0;
    // Called without the tls argument.
    EXPECT_FALSE(leerServidor(QString::fromLatin1(malo), host, puerto)) << malo;
  }
  // Through the full parser, an https server sets tls and keeps its explicit port.
  const auto o = analizarLinea({QStringLiteral("tamsel-sync"), QStringLiteral("--server"), QStringLiteral("https://hub:8443")});
  EXPECT_EQ(o.accion, OpcionesLinea::Accion::Ejecutar);
  EXPECT_TRUE(o.tls);
  EXPECT_EQ(o.puerto, 8443);
}

TEST(AvisosConsola, UnaLineaPorEntradaYMensajesEnErrores) {
  QBuffer salida, errores;
  salida.open(QIODevice::WriteOnly);
  errores.open(QIODevice::WriteOnly);
  // Normal notices go to the first buffer, messages and input prompts to the second.
  AvisosConsola avisos(salida, errores);
  // The tray's text output goes to the same console through escribirLinea, so tray events appear
  // in order with the notices.
  clsSystray bandeja(false, [&avisos](const QString& l) { avisos.escribirLinea(l); });
  avisos.setBandeja(&bandeja);

  // The CRLF is written as a literal backslash and n, so the entry stays on one output line.
  avisos.escribirConsola(QStringLiteral("Peticion HTTP: \r\n--"));
  avisos.escribirConsola(QStringLiteral("No hay datos para enviar"));
  // Init gives two lines, "[icono] agregado" and the tip text.
  bandeja.Init(nullptr, QStringLiteral("Sincronizador Tamsel"));
  bandeja.SetIcon(EstadoIcono::Error, QStringLiteral("Error de conexion"));
  avisos.mostrarGlobo(QStringLiteral("Tienes Domicilios Pendientes"), 1, QStringLiteral("Domicilios Nuevos"), 30000);
  avisos.mostrarMensaje(QStringLiteral("La Aplicación ya esta en ejecución"), IconoMensaje::Exclamacion, QString());
  // With no one to answer, pedirTexto returns the default "5" and records the prompt on the error
  // stream.
  EXPECT_EQ(avisos.pedirTexto(QStringLiteral("Cantidad"), QStringLiteral("Inventario"), QStringLiteral("5")),
            QStringLiteral("5"));

  // Only the message text and title of the balloon appear; the other two arguments of mostrarGlobo
  // are not printed.
  EXPECT_EQ(QString::fromUtf8(salida.data()),
            QStringLiteral("Peticion HTTP: \\n--\n"
                           "No hay datos para enviar\n"
                           "[icono] agregado\n"
                           "[icono] tip: Sincronizador Tamsel\n"
                           "[icono] error: Error de conexion\n"
                           "[globo] Domicilios Nuevos: Tienes Domicilios Pendientes\n"));
  EXPECT_EQ(QString::fromUtf8(errores.data()),
            QStringLiteral("[mensaje] La Aplicación ya esta en ejecución\n"
                           "[entrada] Inventario: Cantidad -> 5\n"));
}

}  // namespace
