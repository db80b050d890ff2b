export default function App() {
  return <div className="min-h-screen bg-slate-100" />;
}
