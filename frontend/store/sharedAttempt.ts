// One shared attempt at a piece of work: callers that arrive while it runs, or after it has
// delivered, get the same result; a failure is handed to everyone waiting and then forgotten,
// so the next call starts afresh.
export function sharedAttempt<T>(start: () => Promise<T>): () => Promise<T> {
  let attempt: Promise<T> | null = null;
  return () => {
    if (attempt) return attempt;
    const current: Promise<T> = (async () => start())().catch((failure: unknown) => {
      if (attempt === current) attempt = null;
      throw failure;
    });
    attempt = current;
    return current;
  };
}
