/*
 * Books one received inventory movement into the open MovInvHoy row set. It reads the date from
 * Campo7, gives up with a console line when the date is unreadable, and skips the movement when a
 * row with the same day, document, sender and supply already exists. Otherwise it adds a row with
 * the quantity's sign set by the concept, copies the optional fields that are present, and for a
 * receipt with a non-zero quantity stores a unit cost through ManejadorCatalogo.
 */
#include "apply/manejador_movimientos.h"

#include <cmath>

#include "apply/campos_registro.h"
#include "apply/manejador_catalogo.h"
#include "core/conversiones.h"
#include "core/puertos.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"

namespace {

using campos::texto;

QString campo(const db::Recordset& r, int n) { return texto(r, QStringLiteral("Campo%1").arg(n)); }

}  // namespace

ManejadorMovimientos::ManejadorMovimientos(DAO_Conexion& dao, CargadorEntidades& cargador, ManejadorCatalogo& catalogo,
                                           Reloj& reloj)
    : dao_(dao), cargador_(cargador), catalogo_(catalogo), reloj_(reloj) {}

void ManejadorMovimientos::aplicarMovimiento(const db::Recordset& r, db::Recordset& movInvHoy) {
  const QString nombre = campo(r, 3);
  const QString concepto = campo(r, 4);
  const QString numeroRR = campo(r, 18);
  const QString origen = texto(r, QStringLiteral("Origen"));
  const auto fecha = vb::leerFecha(campo(r, 7));
  if (!fecha) {
    // Without a date the movement can be neither checked for a repeat nor booked on a day.
    dao_.avisos().escribirConsola(QStringLiteral("Movimiento de inventario sin fecha valida ('") + campo(r, 7) +
                                  QStringLiteral("') de ") + origen + QStringLiteral(", documento ") + numeroRR +
                                  QStringLiteral(": no se registra"));
    return;
  }
  const QDate dia = fecha->date();
  // The day is written into the statement as a #yyyy/MM/dd# date literal; the other keys are
  // bound.
  const QString literal = QLatin1Char('#') + dia.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('#');

  // A movement is identified by (date, document number, sender, supply) in today's movements
  // and in the history.
  const QString filtro = QStringLiteral("where fecha = ") + literal +
                         QStringLiteral(" AND NUMERORR = ? AND SyA = ? AND NOMBRE = ? ");
  // The filter appears twice, so its three values are passed twice, once for each half of the
  // UNION ALL.
  auto rs = dao_.consultaDatos(QStringLiteral("select COUNT(*) AS ID from movinvHOY ") + filtro +
                           QStringLiteral("UNION ALL select COUNT(*) AS ID from movinv ") + filtro,
                       {Variant(numeroRR), Variant(origen), Variant(nombre), Variant(numeroRR), Variant(origen),
                        Variant(nombre)});
  double repetidos = 0;
  // Adds the counts of both tables, so a match in either one blocks the booking.
  for (; !rs->eof(); rs->moveNext()) repetidos += vb::CDbl(rs->value(QStringLiteral("ID")));
  DAO_Conexion::CerrarRs(rs);
  if (repetidos != 0) return;

  const EntInsumo insumo = cargador_.getInsumoPorNombre(nombre);
  if (insumo.Codigo.isEmpty()) {
    dao_.avisos().escribirConsola(QStringLiteral("Movimiento de inventario de ") + origen +
                                  QStringLiteral(" descartado: no hay insumo '") + nombre + QLatin1Char('\''));
    return;
  }

  // A dispatch from the sender ("Remision") is booked here as a receipt.
  const bool recibo = concepto == QLatin1String("Remision");
  // The sign comes from the concept, not from the sent value. Example: a Campo8 of -5 gives +5 for
  // "Remision" and -5 for anything else. A non-numeric Campo8 throws.
  const double cantidad = std::fabs(vb::CDbl(r.value(QStringLiteral("Campo8")))) * (recibo ? 1 : -1);
  const double costo = campos::numeroOCero(r.value(QStringLiteral("Campo12")));
  const Variant hora = r.value(QStringLiteral("Campo6"));

  // Writes a column only when its field is non-empty, so the row otherwise keeps the column's
  // default.
  auto opcional = [&](const char* columna, int n) {
    const QString v = campo(r, n);
    if (!v.isEmpty()) movInvHoy.setValue(QString::fromLatin1(columna), Variant(v));
  };
  movInvHoy.addNew();
  movInvHoy.setValue(QStringLiteral("Codigo"), Variant(insumo.Codigo));
  movInvHoy.setValue(QStringLiteral("Nombre"), Variant(nombre));
  movInvHoy.setValue(QStringLiteral("Concepto"), Variant(recibo ? QStringLiteral("Recibo") : QStringLiteral("Remision")));
  movInvHoy.setValue(QStringLiteral("Item"), Variant(0));
  // Campo6 is used when it reads as a time; otherwise the current time is used.
  movInvHoy.setValue(QStringLiteral("Hora"), vb::IsDate(hora) && !campos::esVacio(hora)
                                                 ? Variant(campo(r, 6))
                                                 : Variant(reloj_.ahora().toString(QString::fromLatin1(vb::kFormatoHora))));
  // The day only, so that the repeat test (by day) finds the booked row.
  movInvHoy.setValue(QStringLiteral("Fecha"), Variant(dia));
  movInvHoy.setValue(QStringLiteral("Cantidad"), Variant(cantidad));
  opcional("Detalle", 9);
  opcional("Usuario", 10);
  opcional("Control", 11);
  movInvHoy.setValue(QStringLiteral("Costo"), Variant(costo));
  opcional("unidad", 13);
  opcional("Antecedente", 14);
  movInvHoy.setValue(QStringLiteral("Confirmado"), Variant(false));
  opcional("idTercero", 16);
  movInvHoy.setValue(QStringLiteral("SyA"), Variant(origen));
  movInvHoy.setValue(QStringLiteral("NumeroRR"), Variant(numeroRR));
  movInvHoy.update();

  // Only a receipt has a unit cost; a dispatch's quotient would be negative, and nothing
  // received means no cost.
  if (recibo && cantidad != 0) catalogo_.setCostoUEPS(costo / cantidad, insumo.Codigo);
}
