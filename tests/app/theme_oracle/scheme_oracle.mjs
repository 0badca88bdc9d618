// Prints the tonal-spot colour scheme of each seed given on the command line (decimal or 0x hex
// ARGB) as JSON: {"<seed>": {"light": {role: argb, ...}, "dark": {...}}}. The package is installed in
// the folder given in KSV_ORACLE_DIR; the roles are named in KSV_ORACLE_ROLES; it is only ever used as a black box.
import { register } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const dir = process.env.KSV_ORACLE_DIR;
if (!dir) {
  console.error('KSV_ORACLE_DIR is not set');
  process.exit(2);
}
register('./extensionless_loader.mjs', import.meta.url);
const entry = path.join(dir, 'node_modules', '@material', 'material-color-utilities', 'index.js');
const mcu = await import(pathToFileURL(entry).href);
const { Hct, SchemeTonalSpot, MaterialDynamicColors } = mcu;

const roles = process.env.KSV_ORACLE_ROLES.split(',');
const out = {};
for (const arg of process.argv.slice(2)) {
  const seed = Number(arg) >>> 0;
  const entryOut = {};
  for (const dark of [false, true]) {
    const scheme = new SchemeTonalSpot(Hct.fromInt(seed), dark, 0.0);
    const values = {};
    for (const role of roles) {
      const color = MaterialDynamicColors[role];
      if (!color) {
        console.error(`unknown role ${role}`);
        process.exit(3);
      }
      values[role] = color.getArgb(scheme) >>> 0;
    }
    entryOut[dark ? 'dark' : 'light'] = values;
  }
  out[String(seed)] = entryOut;
}
process.stdout.write(JSON.stringify(out));
