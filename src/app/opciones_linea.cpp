/*
 * Turns the program's arguments into an OpcionesLinea that names one action and carries its
 * values. analizarLinea registers every option with a QCommandLineParser and builds the Spanish
 * help text before parsing. It then settles the action in a fixed order: help, version,
 * --create-db, --status, the failed-records commands, and finally the run options. Each branch
 * rejects options that do not belong to it, and every problem ends in Accion::Error through the
 * shared fallar lambda. leerServidor splits a server address into host, port and TLS flag, and
 * sinPantalla reads the environment to tell whether a display is reachable.
 */
#include "app/opciones_linea.h"

#include <QCommandLineParser>

namespace {

// A null valor gives an empty value name, which makes the option a flag that takes no value.
QCommandLineOption opcion(const char* nombre, const char* descripcion, const char* valor = nullptr) {
  return QCommandLineOption(QString::fromLatin1(nombre), QString::fromUtf8(descripcion),
                            valor ? QString::fromLatin1(valor) : QString());
}

// Succeeds only when the whole text reads as an int of at least minimo. On failure valor is left
// untouched, so callers keep their default: "0" with minimo 1 fails, and "12" sets 12.
bool leerEntero(const QString& texto, int minimo, int& valor) {
  bool ok = false;
  const int n = texto.toInt(&ok);
  if (!ok || n < minimo) return false;
  valor = n;
  return true;
}

}  // namespace

bool leerServidor(const QString& texto, QString& host, uint16_t& puerto, bool* tls) {
  QString h = texto.trimmed();
  QString p;
  bool conTLS = false;
  // The scheme is matched case-insensitively. Only https switches TLS on and moves the default
  // port to 443.
  if (h.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    conTLS = true;
    h = h.mid(8);
  } else if (h.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
    h = h.mid(7);
  }
  if (h.endsWith(QLatin1Char('/')) && h.size() != texto.trimmed().size()) h.chop(1);
  // Bracketed form for IPv6: anything after ']' must be ':' followed by the port. "[::1]:8080"
  // gives host "::1" and port text "8080", while "[::1]x" fails.
  if (h.startsWith(QLatin1Char('['))) {
    const int cierre = h.indexOf(QLatin1Char(']'));
    if (cierre < 0) return false;
    const QString resto = h.mid(cierre + 1);
    if (!resto.isEmpty()) {
      if (!resto.startsWith(QLatin1Char(':'))) return false;
      p = resto.mid(1);
    }
    h = h.mid(1, cierre - 1);
  } else if (h.count(QLatin1Char(':')) == 1) {
    p = h.section(QLatin1Char(':'), 1);
    h = h.section(QLatin1Char(':'), 0, 0);
  }
  if (h.isEmpty() || h.contains(QLatin1Char(' '))) return false;
  if (h.contains(QLatin1Char('/'))) return false;
  // p is still null when no port was written, so the scheme's default port stands.
  uint16_t numero = conTLS ? kPuertoTLSPorDefecto : kPuertoPorDefecto;
  if (!p.isNull()) {
    int n = 0;
    // Ports 0 and 70000 are both refused, because the range is 1..65535.
    if (!leerEntero(p, 1, n) || n > 65535) return false;
    numero = static_cast<uint16_t>(n);
  }
  // The outputs are written only on success, so a false return leaves host, puerto and tls as the
  // caller had them.
  host = h;
  puerto = numero;
  if (tls) *tls = conTLS;
  return true;
}

bool sinPantalla() {
  // An offscreen platform is matched after trimming and lowercasing. Without one, no display means
  // both variables are unset or empty.
  if (qgetenv("QT_QPA_PLATFORM").trimmed().toLower().startsWith("offscreen")) return true;
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

OpcionesLinea analizarLinea(const QStringList& argumentos) {
  OpcionesLinea o;
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Sincronizador Tamsel: mantiene la base de datos del punto de venta al dia con el servidor central.\n\n"
      "  tamsel-sync [--config-dir DIR] [--server [https://]HOST[:PORT]] [--headless] [--tick-ms N] [--ticks "
      "N]\n"
      "              [--reply-timeout-s N] [--log-file PATH] [--verbose]\n"
      "  tamsel-sync --status [--config-dir DIR] [--json]\n"
      "  tamsel-sync --create-db PATH --client CODE --branch CODE [--name TEXT]\n"
      "  tamsel-sync --failed | --retry ID|all | --discard ID  [--config-dir DIR]"));
  // The parser's own --help and --version speak English; these are ours.
  const QCommandLineOption ayuda(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                 QStringLiteral("Muestra esta ayuda."));
  // Hidden from the listing, but still accepted, with the same effect as --help.
  QCommandLineOption ayudaTodo(QStringLiteral("help-all"), QStringLiteral("Muestra esta ayuda."));
  ayudaTodo.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Muestra la version del programa."));
  const auto carpeta =
      opcion("config-dir", "Carpeta del archivo Acceso (por defecto, la del programa).", "DIR");
  const auto servidor = opcion(
      "server",
      "Servidor central (por defecto 127.0.0.1, puerto 80); https://HOST[:PUERTO] usa TLS (puerto 443).",
      "HOST[:PORT]");
  const auto headless = opcion("headless", "Sin ventana ni bandeja: todo se escribe en la salida estandar.");
  const auto tickMs = opcion("tick-ms", "Intervalo del reloj en milisegundos (por defecto 800).", "N");
  const auto ticks =
      opcion("ticks", "Termina con codigo 0 despues de N tics, al acabar el intercambio en curso.", "N");
  const auto espera =
      opcion("reply-timeout-s", "Segundos que se espera la respuesta del servidor (por defecto 30).", "N");
  const auto registro =
      opcion("log-file", "Archivo de registro (por defecto ~/.local/state/tamsel-sync/SEDE.log).", "PATH");
  const auto detallado = opcion("verbose", "Registra tambien las peticiones y respuestas completas.");
  const auto estado = opcion("status",
                             "Muestra el estado del sincronizador de la carpeta y termina (0 bien, 1 "
                             "degradado, 2 detenido o base ilegible).");
  const auto json = opcion("json", "Con --status: el estado en JSON.");
  const auto crear =
      opcion("create-db", "Crea la base de datos de una sede en PATH y escribe su identificador.", "PATH");
  const auto cliente = opcion("client", "Codigo del cliente (con --create-db).", "CODE");
  const auto sucursal = opcion("branch", "Codigo de la sucursal (con --create-db).", "CODE");
  const auto nombre = opcion("name", "Nombre del establecimiento (con --create-db).", "TEXT");
  const auto maximoEnvio =
      opcion("max-send-bytes", "Tamano maximo de un envio al servidor (por defecto 8388608, 8 MiB).", "N");
  const auto fallidos =
      opcion("failed", "Lista los registros que no se pudieron aplicar o enviar, con su estado.");
  const auto reintentar =
      opcion("retry", "Devuelve a la pasada el registro fallido ID (o todos: all).", "ID|all");
  const auto descartar = opcion("discard", "Elimina el registro fallido ID.", "ID");
  // Every option is added before helpText is read, so the text lists them all. The text is kept
  // even when parsing later fails.
  for (const auto& op : {ayuda,   ayudaTodo, version,  carpeta,     servidor, headless,   tickMs,
                         ticks,   espera,    registro, detallado,   estado,   json,       crear,
                         cliente, sucursal,  nombre,   maximoEnvio, fallidos, reintentar, descartar})
    p.addOption(op);

  // The parser takes the program's name from the application object, not made yet here.
  // The parser's own headings are English; the help speaks one language.
  o.textoAyuda = p.helpText()
                     .replace(QLatin1String("<executable_name>"), QLatin1String("tamsel-sync"))
                     .replace(QLatin1String("Usage: "), QLatin1String("Uso: "))
                     .replace(QLatin1String("[options]"), QLatin1String("[opciones]"))
                     .replace(QLatin1String("Options:"), QLatin1String("Opciones:"));
  // Returns a copy of o, already marked as an error, so each check can end with a single return
  // statement.
  auto fallar = [&o](const QString& e) {
    o.accion = OpcionesLinea::Accion::Error;
    o.error = e;
    return o;
  };
  // parse fails on an unknown option or on an option missing its value. The first element of
  // argumentos is the program name, which the parser skips.
  if (!p.parse(argumentos)) return fallar(p.errorText());
  if (!p.positionalArguments().isEmpty())
    return fallar(QStringLiteral("Argumento no reconocido: %1").arg(p.positionalArguments().first()));
  // --help-all is listed by the parser itself; the agent has no other options to show.
  if (p.isSet(ayuda) || p.isSet(ayudaTodo)) {
    // Help is checked before any combination rule, so it wins even over options that would
    // otherwise conflict. Version is next.
    o.accion = OpcionesLinea::Accion::Ayuda;
    return o;
  }
  if (p.isSet(version)) {
    o.accion = OpcionesLinea::Accion::Version;
    return o;
  }

  // The client and branch codes are trimmed, but the path and the name are kept exactly as given.
  if (p.isSet(crear)) {
    o.accion = OpcionesLinea::Accion::CrearBase;
    o.rutaBaseNueva = p.value(crear);
    o.codigoCliente = p.value(cliente).trimmed();
    o.codigoSucursal = p.value(sucursal).trimmed();
    o.nombre = p.value(nombre);
    if (o.rutaBaseNueva.isEmpty()) return fallar(QStringLiteral("--create-db necesita una ruta"));
    if (o.codigoCliente.isEmpty() || o.codigoSucursal.isEmpty())
      return fallar(QStringLiteral("--create-db necesita --client y --branch"));
    // Every option other than the three --create-db values is refused. The message uses the
    // option's first name.
    for (const auto& op : {carpeta, servidor, headless, tickMs, ticks, espera, registro, detallado, estado,
                           json, maximoEnvio, fallidos, reintentar, descartar})
      if (p.isSet(op))
        return fallar(QStringLiteral("--%1 no se usa con --create-db").arg(op.names().first()));
    return o;
  }
  // The status command reads only --config-dir and --json; the options listed here are refused.
  if (p.isSet(estado)) {
    for (const auto& op :
         {servidor, headless, tickMs, ticks, espera, registro, detallado, cliente, sucursal, nombre})
      if (p.isSet(op)) return fallar(QStringLiteral("--%1 no se usa con --status").arg(op.names().first()));
    o.accion = OpcionesLinea::Accion::Estado;
    o.carpetaConfiguracion = p.value(carpeta);
    o.json = p.isSet(json);
    return o;
  }
  // From here on, the action is a failed-records command or a run.
  if (p.isSet(json)) return fallar(QStringLiteral("--json solo se usa con --status"));
  for (const auto& op : {cliente, sucursal, nombre})
    if (p.isSet(op))
      return fallar(QStringLiteral("--%1 solo se usa con --create-db").arg(op.names().first()));

  o.carpetaConfiguracion = p.value(carpeta);
  // An absent --config-dir leaves the empty default, the executable's folder. A given but empty
  // one is an error.
  if (p.isSet(carpeta) && o.carpetaConfiguracion.isEmpty())
    return fallar(QStringLiteral("--config-dir vacio"));

  // Counts the failed-records commands given; at most one is allowed.
  const int comandos = int(p.isSet(fallidos)) + int(p.isSet(reintentar)) + int(p.isSet(descartar));
  if (comandos > 1) return fallar(QStringLiteral("--failed, --retry y --discard no se usan juntos"));
  if (comandos == 1) {
    for (const auto& op : {servidor, headless, tickMs, ticks, maximoEnvio})
      if (p.isSet(op))
        return fallar(
            QStringLiteral("--%1 no se usa con --failed, --retry ni --discard").arg(op.names().first()));
    // id stays 0 for --failed and for "--retry all", which the structure reads as "all".
    int id = 0;
    if (p.isSet(fallidos)) {
      o.accion = OpcionesLinea::Accion::Fallidos;
    } else if (p.isSet(reintentar)) {
      o.accion = OpcionesLinea::Accion::Reintentar;
      // "all" is accepted in any case and with surrounding spaces; anything else must be an id of
      // at least 1. "ALL" gives 0, "7" gives 7, and "0" is an error.
      if (p.value(reintentar).trimmed().toLower() != QLatin1String("all") &&
          !leerEntero(p.value(reintentar), 1, id))
        return fallar(
            QStringLiteral("--retry no valido: %1 (se espera un id o all)").arg(p.value(reintentar)));
    } else {
      o.accion = OpcionesLinea::Accion::Descartar;
      if (!leerEntero(p.value(descartar), 1, id))
        return fallar(QStringLiteral("--discard no valido: %1 (se espera un id)").arg(p.value(descartar)));
    }
    o.idRegistro = id;
    return o;
  }
  // leerServidor writes into o only on success. On failure the error return discards o anyway.
  if (p.isSet(servidor) && !leerServidor(p.value(servidor), o.servidor, o.puerto, &o.tls))
    return fallar(
        QStringLiteral("--server no valido: %1 (se espera HOST o HOST:PUERTO)").arg(p.value(servidor)));
  o.sinVentana = p.isSet(headless);
  // A whole-number option, when given, must read as one of at least `minimo`.
  const auto entero = [&p](const QCommandLineOption& op, int minimo, int& destino) {
    return !p.isSet(op) || leerEntero(p.value(op), minimo, destino);
  };
  // pista is appended to the message, for example the minimum that was expected.
  const auto noValido = [&](const QCommandLineOption& op, const QString& pista = QString()) {
    return fallar(QStringLiteral("--%1 no valido: %2%3").arg(op.names().first(), p.value(op), pista));
  };
  if (!entero(tickMs, 1, o.intervaloMs)) return noValido(tickMs);
  if (!entero(ticks, 1, o.limiteTics)) return noValido(ticks);
  if (!entero(espera, 1, o.esperaRespuestaS)) return noValido(espera);
  o.rutaBitacora = p.value(registro);
  if (p.isSet(registro) && o.rutaBitacora.isEmpty()) return fallar(QStringLiteral("--log-file vacio"));
  o.detallado = p.isSet(detallado);
  int maximo = 0;
  // maximo stays 0 when the option is absent, which means the default size. A given value must be
  // at least 1024.
  if (!entero(maximoEnvio, 1024, maximo)) return noValido(maximoEnvio, QStringLiteral(" (al menos 1024)"));
  o.maximoEnvio = maximo;
  return o;
}
