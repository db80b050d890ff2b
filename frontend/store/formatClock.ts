/** Whole seconds as "mm:ss"; minutes grow past two digits, negative or unknown times show 00:00. */
export function formatClock(seconds: number): string {
  const whole = Math.floor(seconds);
  const total = Number.isFinite(whole) && whole > 0 ? whole : 0;
  const minutes = Math.floor(total / 60);
  const rest = total % 60;
  return `${String(minutes).padStart(2, "0")}:${String(rest).padStart(2, "0")}`;
}
