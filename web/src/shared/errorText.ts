// The text of a failure as the user should read it: a command's error text arrives as a plain
// string, a page failure as an Error.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || String(error);
  return String(error);
}
