// Placeholder until the real screen lands; keeps the route table whole.
export function ManualScreen() {
  return <h1>User manual</h1>;
}
