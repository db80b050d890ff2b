// Placeholder until the real screen lands; keeps the route table whole.
export function DemoScreen() {
  return <h1>Demo test set-up</h1>;
}
