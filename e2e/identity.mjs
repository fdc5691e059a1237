// The application id and our folder name, read from src/util/identity.h, the one place the
// program itself takes them from.
import { readFileSync } from "node:fs";

const header = readFileSync(new URL("../src/util/identity.h", import.meta.url), "utf8");

function constant(name) {
  const found = header.match(new RegExp(`${name} = "([^"]+)";`));
  if (!found) throw new Error(`${name} is missing from src/util/identity.h`);
  return found[1];
}

export const APP_ID = constant("kIdentifier");
export const FOLDER_NAME = constant("kFolderName");
