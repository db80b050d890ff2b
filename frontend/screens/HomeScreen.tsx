// Placeholder until the real screen lands; keeps the route table whole.
export function HomeScreen() {
  return <h1>Home</h1>;
}
