/** Loads an address afresh, discarding every piece of state the page holds in memory. */
export function fullPageLoad(path: string): void {
  window.location.assign(path);
}
