/** The text shown to the user for any failure value. */
export function errorMessage(failure: unknown): string {
  if (failure instanceof Error) return String(failure.message);
  // Host services report their failures as plain texts.
  if (typeof failure === "string") return failure;
  try {
    const json = JSON.stringify(failure);
    if (typeof json === "string") return json;
  } catch {
    // self-containing structures and big integers have no JSON form
  }
  return plainText(failure);
}

function plainText(value: unknown): string {
  try {
    return String(value);
  } catch {
    // objects without a prototype have no toString
    return Object.prototype.toString.call(value);
  }
}
