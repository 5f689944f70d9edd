#include "hub/estado_hub.h"

#include "json/json.h"

namespace hub {

namespace {

QString cadena(const QString& s) { return QLatin1Char('"') + escaparTextoJSON(s) + QLatin1Char('"'); }

QString celda(const QString& s, const char* clase = nullptr) {
  return (clase ? QStringLiteral("<td class=\"%1\">").arg(QLatin1String(clase)) : QStringLiteral("<td>")) +
         s.toHtmlEscaped() + QStringLiteral("</td>");
}

// "2026-12-13T04:30:00Z" as "2026-12-13 04:30:00 UTC"; empty stays empty.
QString hora(const QString& iso) {
  if (iso.isEmpty()) return QStringLiteral("never");
  QString s = iso;
  s.replace(QLatin1Char('T'), QLatin1Char(' '));
  if (s.endsWith(QLatin1Char('Z'))) s = s.chopped(1) + QStringLiteral(" UTC");
  return s;
}

}  // namespace

EstadoHub leerEstado(AlmacenHub& almacen, RegistroSitios& registro, bool seguro, const QDateTime& ahora) {
  EstadoHub e;
  e.generado = ahora.toUTC().toString(Qt::ISODate);
  e.seguro = seguro;
  e.retenidos = almacen.retenidosEnHub();
  const QString inicioDia = QDateTime(ahora.toLocalTime().date(), QTime(0, 0)).toUTC().toString(Qt::ISODate);
  for (const SitioHub& s : registro.sitios()) {
    EstadoSitio es;
    es.sitio = s;
    es.esperando = almacen.pendientes(s.idSyA);
    es.recibidosHoy = almacen.recibidosDesde(s.idSyA, inicioDia);
    es.acusesPendientes = almacen.entregadosSinAcuse(s.idSyA, s.ultimoEntregado);
    e.sitios << es;
  }
  return e;
}

QByteArray estadoJSON(const EstadoHub& e) {
  // Built by concatenation: names and errors come from outside and may hold "%1".
  auto miembro = [](const char* nombre, const QString& valor) {
    return QLatin1Char('"') + QLatin1String(nombre) + QStringLiteral("\":") + valor;
  };
  auto logico = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  QString s = QLatin1Char('{') + miembro("generated", cadena(e.generado)) + QLatin1Char(',') +
              miembro("secure", logico(e.seguro)) + QLatin1Char(',') +
              miembro("keptAtHub", QString::number(e.retenidos)) + QStringLiteral(",\"sites\":[");
  for (qsizetype i = 0; i < e.sitios.size(); ++i) {
    const EstadoSitio& es = e.sitios[i];
    const QStringList miembros = {
        miembro("id", QString::number(es.sitio.id)),
        miembro("site", cadena(es.sitio.idSyA)),
        miembro("name", cadena(es.sitio.nombre)),
        miembro("revoked", logico(es.sitio.revocado)),
        miembro("lastRequest", cadena(es.sitio.ultimaPeticion)),
        miembro("lastAddress", cadena(es.sitio.ultimaDireccion)),
        miembro("waiting", QString::number(es.esperando)),
        miembro("receivedToday", QString::number(es.recibidosHoy)),
        miembro("acknowledgementsOutstanding", QString::number(es.acusesPendientes)),
        miembro("lastError", cadena(es.sitio.ultimoError)),
    };
    if (i > 0) s += QLatin1Char(',');
    s += QLatin1Char('{') + miembros.join(QLatin1Char(',')) + QLatin1Char('}');
  }
  return (s + QStringLiteral("]}")).toUtf8();
}

QByteArray paginaEstado(const EstadoHub& e) {
  QString filas;
  for (const EstadoSitio& es : e.sitios) {
    const SitioHub& s = es.sitio;
    filas += QStringLiteral("<tr%1>").arg(s.revocado ? QStringLiteral(" class=\"revocado\"") : QString());
    filas += celda(s.nombre + (s.revocado ? QStringLiteral(" (key revoked)") : QString()), "nombre");
    filas += celda(s.idSyA, "id");
    filas += celda(hora(s.ultimaPeticion));
    filas += celda(s.ultimaDireccion.isEmpty() ? QStringLiteral("-") : s.ultimaDireccion);
    filas += celda(QString::number(es.esperando), "n");
    filas += celda(QString::number(es.recibidosHoy), "n");
    filas += celda(QString::number(es.acusesPendientes), "n");
    filas += celda(s.ultimoError.isEmpty() ? QStringLiteral("-") : s.ultimoError, s.ultimoError.isEmpty() ? "ok" : "error");
    filas += QStringLiteral("</tr>\n");
  }
  if (e.sitios.isEmpty()) filas = QStringLiteral("<tr><td colspan=\"8\">No site is registered.</td></tr>\n");

  const QString pagina = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"30\"><title>tamsel-hub status</title>\n<style>\n"
      "body{font-family:sans-serif;margin:2em;color:#222}h1{font-size:1.4em}"
      "table{border-collapse:collapse}th,td{border:1px solid #bbb;padding:.35em .7em;text-align:left}"
      "th{background:#eef}td{white-space:nowrap}td.n{text-align:right}td.id{font-family:monospace}td.error{color:#a00;white-space:normal}"
      "td.ok{color:#070}tr.revocado{color:#888}p.pie{color:#666;font-size:.9em}\n"
      "</style></head><body>\n<h1>tamsel-hub: sites</h1>\n"
      "<p>Mode: <b>%1</b>. Records kept at the hub for the central server: %2.</p>\n"
      "<table id=\"sitios\"><thead><tr><th>Site</th><th>Identifier</th><th>Last request</th><th>From</th>"
      "<th>Waiting</th><th>Received today</th><th>Not yet acknowledged</th><th>Last error</th></tr></thead>\n"
      "<tbody>\n%3</tbody></table>\n<p class=\"pie\">Generated %4. The page reloads every 30 seconds.</p>\n"
      "</body></html>\n");
  return pagina
      .arg(e.seguro ? QStringLiteral("secure (site keys required)") : QStringLiteral("open (no keys checked)"))
      .arg(e.retenidos)
      .arg(filas, hora(e.generado).toHtmlEscaped())
      .toUtf8();
}

}  // namespace hub
