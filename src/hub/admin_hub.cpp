/*
 * Runs one administration command on the register of sites and operators. An optional --name pair
 * is taken out first, then the first two words pick the command and the number of remaining words
 * must match it exactly. Each command prints its result on out and returns an exit code: 0 on
 * success, 1 when the register reports a failure, 2 for a malformed command.
 */
#include "hub/admin_hub.h"

#include "core/errores.h"
#include "db/crear_base.h"

namespace hub {

namespace {

const char* const kUsoAdmin =
    "  tamsel-hub [--db PATH] site add CLIENT BRANCH [--name TEXT]\n"
    "  tamsel-hub [--db PATH] site list | site revoke ID | site rotate ID\n"
    "  tamsel-hub [--db PATH] operator add [--name TEXT] | operator list | operator revoke ID\n";

// Accepts only whole numbers above zero: "0", "-3" or "abc" give false, so the command is answered
// with the usage text.
bool leerId(const QString& texto, qint64& id) {
  bool ok = false;
  id = texto.toLongLong(&ok);
  return ok && id > 0;
}

}  // namespace

int administrar(RegistroSitios& registro, const QStringList& argsEntrada, QTextStream& out, QTextStream& err) {
  QStringList args = argsEntrada;
  QString nombre;
  // Only the first --name and its value are removed, wherever they stand, so "site add C B --name
  // X" is counted as four words.
  const qsizetype n = args.indexOf(QStringLiteral("--name"));
  if (n >= 0) {
    if (n + 1 >= args.size()) {
      err << "tamsel-hub: --name wants a text\n" << kUsoAdmin;
      return 2;
    }
    nombre = args[n + 1];
    args.remove(n, 2);
  }
  const QString objeto = args.value(0);
  const QString accion = args.value(1);
  // Prints the words left after removing --name, so the message shows the command as it was
  // matched.
  auto uso = [&] {
    err << "tamsel-hub: unexpected command " << args.join(QLatin1Char(' ')) << "\nUsage:\n" << kUsoAdmin;
    return 2;
  };
  qint64 id = 0;
  try {
    if (objeto == QLatin1String("site")) {
      if (accion == QLatin1String("add") && args.size() == 4) {
        // The printed site is the normalized client code followed by the normalized branch code.
        const QString clave = registro.agregarSitio(args[2], args[3], nombre, &id);
        out << "site " << id << " registered: "
            << db::normalizarCodigoCliente(args[2]) + db::normalizarCodigoSucursal(args[3]) << "\n"
            << "key (shown only now; set it as \"Clave Servidor\" in the site's settings):\n"
            << clave << Qt::endl;
        return 0;
      }
      if (accion == QLatin1String("list") && args.size() == 2) {
        out << "id\tsite\tstate\tcreated\tlast request\tfrom\tname\n";
        for (const SitioHub& s : registro.sitios())
          out << s.id << '\t' << s.idSyA << '\t' << (s.revocado ? "revoked" : "active") << '\t' << s.creado << '\t'
              << (s.ultimaPeticion.isEmpty() ? QStringLiteral("-") : s.ultimaPeticion) << '\t'
              << (s.ultimaDireccion.isEmpty() ? QStringLiteral("-") : s.ultimaDireccion) << '\t' << s.nombre << '\n';
        out.flush();
        return 0;
      }
      if ((accion == QLatin1String("revoke") || accion == QLatin1String("rotate")) && args.size() == 3) {
        // A bad id is a usage error (2), while an unknown valid id gives 1.
        if (!leerId(args[2], id)) return uso();
        if (accion == QLatin1String("revoke")) {
          if (!registro.revocarSitio(id)) {
            err << "tamsel-hub: no site with id " << args[2] << Qt::endl;
            return 1;
          }
          out << "site " << id << ": key revoked; its requests are refused until the key is rotated" << Qt::endl;
          return 0;
        }
        const QString clave = registro.rotarSitio(id);
        out << "site " << id << ": new key (shown only now; the old one no longer works):\n" << clave << Qt::endl;
        return 0;
      }
      return uso();
    }
    if (objeto == QLatin1String("operator")) {
      // An operator takes its name only from --name, so "operator add" must be exactly two words.
      if (accion == QLatin1String("add") && args.size() == 2) {
        const QString clave = registro.agregarOperador(nombre, &id);
        out << "operator " << id << " added; key (shown only now):\n" << clave << Qt::endl;
        return 0;
      }
      if (accion == QLatin1String("list") && args.size() == 2) {
        out << "id\tstate\tcreated\tname\n";
        for (const OperadorHub& o : registro.operadores())
          out << o.id << '\t' << (o.revocado ? "revoked" : "active") << '\t' << o.creado << '\t' << o.nombre << '\n';
        out.flush();
        return 0;
      }
      if (accion == QLatin1String("revoke") && args.size() == 3) {
        if (!leerId(args[2], id)) return uso();
        if (!registro.revocarOperador(id)) {
          err << "tamsel-hub: no operator with id " << args[2] << Qt::endl;
          return 1;
        }
        out << "operator " << id << ": key revoked" << Qt::endl;
        return 0;
      }
    }
    // Also reached by an unknown object and by an operator action that matches none of the forms
    // above.
    return uso();
  } catch (const ErrorVB& e) {
    err << "tamsel-hub: " << e.descripcion() << Qt::endl;
    return 1;
  }
}

}  // namespace hub
