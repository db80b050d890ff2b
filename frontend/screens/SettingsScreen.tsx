// Placeholder until the real screen lands; keeps the route table whole.
export function SettingsScreen() {
  return <h1>Settings</h1>;
}
