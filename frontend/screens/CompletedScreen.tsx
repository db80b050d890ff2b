// Placeholder until the real screen lands; keeps the route table whole.
export function CompletedScreen() {
  return <h1>Completed</h1>;
}
